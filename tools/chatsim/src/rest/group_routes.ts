// Groups, their members, managers, blacklists and settings, and channel information.

import { fail, ok, type Answer, type Request, type Router } from "../http/router.ts";
import type { Sim } from "../sim.ts";
import { channelRecord, groupRecord, memberRecord } from "../state/records.ts";
import { GROUP, PERSON, type Group, type User } from "../state/world.ts";
import { bodyOf, int, str, strList } from "./helpers.ts";
import { groupSystemMessage, toGroup } from "./notify.ts";

const ROLE_OWNER = 1;
const ROLE_MANAGER = 2;

/** The uids of a body that is a list, or holds one under `key`. */
function uidsOf(body: unknown, key: string): string[] {
  if (Array.isArray(body)) return strList(body);
  if (body && typeof body === "object") return strList((body as Record<string, unknown>)[key]);
  return [];
}

export function registerGroupRoutes(r: Router<User>, sim: Sim): void {
  const w = () => sim.world;
  const names = (uids: string[]) =>
    uids.map((uid) => ({ uid, name: w().users.get(uid)?.name ?? uid }));

  /** The group of the path when the caller may act on it: a member, or a manager when asked. */
  function groupFor(req: Request<User>, need: "member" | "manager" | "owner"): Group | Answer {
    const group = w().groups.get(req.params.no ?? "");
    if (!group || group.disbanded) return fail(400, "群不存在");
    const member = group.members.get(req.user.uid);
    if (!member || member.is_deleted === 1) return fail(400, "你不在此群");
    if (need === "manager" && member.role !== ROLE_OWNER && member.role !== ROLE_MANAGER) {
      return fail(400, "只有群主或管理员才能操作");
    }
    if (need === "owner" && member.role !== ROLE_OWNER) return fail(400, "只有群主才能操作");
    return group;
  }
  const isAnswer = (g: Group | Answer): g is Answer => !("group_no" in g);
  const changed = (group: Group) => {
    group.version = w().bump();
    toGroup(sim, group, "channelUpdate", { channel_id: group.group_no, channel_type: GROUP });
  };
  const membersChanged = (group: Group, also: string[] = []) =>
    toGroup(sim, group, "memberUpdate", { group_no: group.group_no }, also);

  r.on("POST", "group/create", (req) => {
    const me = req.user;
    const members = [...new Set(uidsOf(req.body, "members"))].filter((u) => w().users.has(u));
    if (members.filter((u) => u !== me.uid).length === 0) return fail(400, "请选择群成员");
    const b = bodyOf(req);
    const all = [me.uid, ...members.filter((u) => u !== me.uid)];
    const name =
      str(b.name) ||
      names(all.slice(0, 3))
        .map((n) => n.name)
        .join("、");
    const group = w().newGroup(undefined, name, me.uid, all);
    groupSystemMessage(
      sim,
      group,
      1001,
      `{0}邀请{1}加入群聊`,
      [names([me.uid])[0]!, ...names(all.slice(1))],
      me.uid,
    );
    return ok({ ...groupRecord(w(), group, me.uid, sim.origin) });
  });

  r.on("GET", "group/my", (req) => {
    const me = req.user.uid;
    const limit = int(req.query.get("limit"), 100);
    const list = [...w().groups.values()]
      .filter(
        (g) => !g.disbanded && w().isMember(g, me) && Number(g.settings.get(me)?.save ?? 0) === 1,
      )
      .map((g) => groupRecord(w(), g, me, sim.origin));
    return ok(list.slice(0, limit));
  });

  r.on("GET", "groups/:no", (req) => {
    const group = w().groups.get(req.params.no ?? "");
    if (!group) return fail(400, "群不存在");
    return ok(groupRecord(w(), group, req.user.uid, sim.origin));
  });

  r.on("PUT", "groups/:no", (req) => {
    const b = bodyOf(req);
    const group = groupFor(req, "manager");
    if (isAnswer(group)) return group;
    if (typeof b.name === "string") {
      if (b.name.trim() === "") return fail(400, "群名称不能为空");
      group.name = b.name;
    }
    if (typeof b.notice === "string") group.notice = b.notice;
    for (const [k, v] of Object.entries(b)) if (k !== "name" && k !== "notice") group.extra[k] = v;
    changed(group);
    return ok({});
  });

  r.on("PUT", "groups/:no/setting", (req) => {
    const group = groupFor(req, "member");
    if (isAnswer(group)) return group;
    const b = bodyOf(req);
    const settings = group.settings.get(req.user.uid) ?? {};
    const groupWide = ["forbidden", "invite", "forbidden_add_friend", "allow_view_history_msg"];
    for (const [k, v] of Object.entries(b)) {
      if (groupWide.includes(k)) {
        const member = group.members.get(req.user.uid);
        if (member?.role !== ROLE_OWNER && member?.role !== ROLE_MANAGER)
          return fail(400, "只有群主或管理员才能操作");
        if (k === "forbidden") group.forbidden = int(v);
        else if (k === "invite") group.invite = int(v);
        else group.extra[k] = v;
      } else settings[k] = v;
    }
    group.settings.set(req.user.uid, settings);
    const conv = w().conversation(req.user.uid, `2:${group.group_no}`);
    if ("top" in settings) conv.stick = int(settings.top);
    if ("mute" in settings) conv.mute = int(settings.mute);
    if (Object.keys(b).some((k) => groupWide.includes(k))) changed(group);
    else
      sim.hub.command(
        [req.user.uid],
        "channelUpdate",
        { channel_id: group.group_no, channel_type: GROUP },
        () => ({ id: group.group_no, type: GROUP }),
      );
    return ok({});
  });

  r.on("GET", "groups/:no/qrcode", (req) => {
    const group = groupFor(req, "member");
    if (isAnswer(group)) return group;
    return ok({
      day: 7,
      qrcode: `varnik-group://${group.group_no}/join`,
      expire: new Date(Date.now() + 7 * 86400_000).toISOString().slice(0, 10),
    });
  });

  r.on("GET", "groups/:no/members", (req) => {
    const group = w().groups.get(req.params.no ?? "");
    if (!group) return fail(400, "群不存在");
    const keyword = req.query.get("keyword") ?? "";
    const page = Math.max(1, int(req.query.get("page"), 1));
    const limit = Math.max(1, int(req.query.get("limit"), 100));
    const list = w()
      .activeMembers(group)
      .filter(
        (m) =>
          keyword === "" ||
          (w().users.get(m.uid)?.name ?? "").includes(keyword) ||
          m.remark.includes(keyword),
      )
      .map((m) => memberRecord(w(), group, m));
    return ok(list.slice((page - 1) * limit, page * limit));
  });

  r.on("POST", "groups/:no/members", (req) => {
    const group = groupFor(req, "member");
    if (isAnswer(group)) return group;
    const member = group.members.get(req.user.uid);
    if (group.invite === 1 && member?.role === 0)
      return fail(400, "群聊邀请确认已开启，只有群主或管理员才能邀请");
    const added = w().addMembers(group, uidsOf(req.body, "members"), req.user.uid);
    if (added.length === 0) return ok({});
    groupSystemMessage(
      sim,
      group,
      1002,
      "{0}邀请{1}加入群聊",
      [...names([req.user.uid]), ...names(added)],
      req.user.uid,
    );
    membersChanged(group);
    return ok({});
  });

  r.on("DELETE", "groups/:no/members", (req) => {
    const group = groupFor(req, "manager");
    if (isAnswer(group)) return group;
    const uids = uidsOf(req.body, "members").filter((u) => u !== group.owner);
    const removed = w().removeMembers(group, uids);
    if (removed.length === 0) return ok({});
    groupSystemMessage(
      sim,
      group,
      1003,
      "{0}将{1}移出群聊",
      [...names([req.user.uid]), ...names(removed)],
      req.user.uid,
    );
    membersChanged(group, removed);
    return ok({});
  });

  r.on("PUT", "groups/:no/members/:uid", (req) => {
    const group = groupFor(req, "member");
    if (isAnswer(group)) return group;
    const uid = req.params.uid ?? "";
    const target = group.members.get(uid);
    if (!target || target.is_deleted === 1) return fail(400, "成员不存在");
    const mine = group.members.get(req.user.uid);
    if (uid !== req.user.uid && mine?.role !== ROLE_OWNER && mine?.role !== ROLE_MANAGER) {
      return fail(400, "只有群主或管理员才能操作");
    }
    const b = bodyOf(req);
    if (typeof b.remark === "string") target.remark = b.remark;
    target.version = w().bump();
    membersChanged(group);
    return ok({});
  });

  r.on("GET", "groups/:no/membersync", (req) => {
    const group = w().groups.get(req.params.no ?? "");
    if (!group) return fail(400, "群不存在");
    const version = int(req.query.get("version"), 0);
    const limit = Math.max(1, int(req.query.get("limit"), 100));
    const list = [...group.members.values()]
      .filter((m) => m.version > version)
      .sort((a, b) => a.version - b.version)
      .slice(0, limit)
      .map((m) => memberRecord(w(), group, m));
    return ok(list);
  });

  r.on("GET", "groups/:no/member/h5confirm", (req) =>
    ok({
      url: `${sim.base}groups/${encodeURIComponent(req.params.no ?? "")}/member/confirm?invite_no=${encodeURIComponent(req.query.get("invite_no") ?? "")}`,
    }),
  );

  r.on("POST", "groups/:no/exit", (req) => {
    const group = groupFor(req, "member");
    if (isAnswer(group)) return group;
    const me = req.user.uid;
    if (group.owner === me) {
      const next = w()
        .activeMembers(group)
        .find((m) => m.uid !== me);
      if (next) {
        group.owner = next.uid;
        next.role = ROLE_OWNER;
        next.version = w().bump();
      }
    }
    w().removeMembers(group, [me]);
    membersChanged(group, [me]);
    return ok({});
  });

  r.on("POST", "groups/:no/transfer/:uid", (req) => {
    const group = groupFor(req, "owner");
    if (isAnswer(group)) return group;
    const target = group.members.get(req.params.uid ?? "");
    if (!target || target.is_deleted === 1) return fail(400, "成员不存在");
    const me = group.members.get(req.user.uid)!;
    me.role = 0;
    me.version = w().bump();
    target.role = ROLE_OWNER;
    target.version = w().bump();
    group.owner = target.uid;
    groupSystemMessage(sim, group, 1008, "{0}已成为新群主", names([target.uid]), req.user.uid);
    membersChanged(group);
    changed(group);
    return ok({});
  });

  for (const [method, role] of [
    ["POST", ROLE_MANAGER],
    ["DELETE", 0],
  ] as const) {
    r.on(method, "groups/:no/managers", (req) => {
      const group = groupFor(req, "owner");
      if (isAnswer(group)) return group;
      for (const uid of uidsOf(req.body, "uids")) {
        const m = group.members.get(uid);
        if (!m || m.is_deleted === 1 || m.role === ROLE_OWNER) continue;
        m.role = role;
        m.version = w().bump();
      }
      membersChanged(group);
      return ok({});
    });
  }

  for (const [action, add] of [
    ["add", true],
    ["remove", false],
  ] as const) {
    r.on("POST", `groups/:no/blacklist/${action}`, (req) => {
      const group = groupFor(req, "manager");
      if (isAnswer(group)) return group;
      for (const uid of uidsOf(req.body, "uids")) {
        if (uid === group.owner) continue;
        if (add) group.blacklist.add(uid);
        else group.blacklist.delete(uid);
        const m = group.members.get(uid);
        if (m) {
          m.status = add ? 2 : 1;
          m.version = w().bump();
        }
      }
      membersChanged(group);
      return ok({});
    });
  }

  r.on("DELETE", "groups/:no/disband", (req) => {
    const group = groupFor(req, "owner");
    if (isAnswer(group)) return group;
    const members = w()
      .activeMembers(group)
      .map((m) => m.uid);
    group.disbanded = true;
    group.version = w().bump();
    sim.hub.command(
      members,
      "channelUpdate",
      { channel_id: group.group_no, channel_type: GROUP },
      () => ({ id: group.group_no, type: GROUP }),
    );
    return ok({});
  });

  r.on("GET", "channels/:id/:type", (req) => {
    const type = int(req.params.type, 0);
    const record = channelRecord(w(), req.params.id ?? "", type, req.user.uid);
    if (!record) return fail(400, type === PERSON ? "用户不存在" : "频道不存在");
    return ok(record);
  });
}
