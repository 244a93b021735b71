// The user, the application's settings, stickers and prohibited words.

import { fail, ok, type Router } from "../http/router.ts";
import type { Sim } from "../sim.ts";
import { userRecord } from "../state/records.ts";
import { PERSON, type User } from "../state/world.ts";
import { bodyOf, int, str } from "./helpers.ts";
import { toPerson } from "./notify.ts";

const STICKER_CATEGORIES = [
  { category: "classic", title: "经典", cover: "sticker/classic/cover.png", sort_num: 1 },
];

export function registerUserRoutes(r: Router<User>, sim: Sim): void {
  const devices = new Map<string, number>();
  r.on("GET", "user/devices/:deviceId", (req) => {
    const key = req.params.deviceId ?? "";
    if (!devices.has(key)) devices.set(key, devices.size + 1);
    return ok({ id: devices.get(key), device_id: key, device_name: "", device_model: "" });
  });

  r.on("GET", "users/:uid/im", () =>
    ok({ tcp_addr: sim.origin.replace(/^http:\/\//, ""), ws_addr: sim.wsAddr }),
  );

  r.open("GET", "common/appconfig", () => ok({ ...sim.world.appConfig }));

  r.on("GET", "common/appversion/:platform/:version", (req) =>
    ok({ ...sim.world.appVersion, os: req.params.platform, is_force: 0, download_url: "" }),
  );

  r.on("GET", "users/:uid", (req) => {
    const record = userRecord(sim.world, req.params.uid ?? "", req.user.uid);
    if (!record) return fail(400, "用户不存在");
    const groupNo = req.query.get("group_no");
    const group = groupNo ? sim.world.groups.get(groupNo) : undefined;
    const member = group?.members.get(req.params.uid ?? "");
    if (member) {
      record.group_member = {
        remark: member.remark,
        role: member.role,
        created_at: member.created_at,
        invite_uid: member.invite_uid,
      };
    }
    return ok(record);
  });

  r.on("PUT", "user/current", (req) => {
    const b = bodyOf(req);
    const me = req.user;
    if (typeof b.name === "string") {
      if (b.name.trim() === "") return fail(400, "名字不能为空");
      me.name = b.name;
    }
    if ("sex" in b) me.sex = int(b.sex, me.sex);
    if (typeof b.short_no === "string") me.short_no = b.short_no;
    for (const [k, v] of Object.entries(b))
      if (!["name", "sex", "short_no"].includes(k)) me.extra[k] = v;
    const friends = [...(sim.world.friends.get(me.uid) ?? new Map()).keys()];
    toPerson(
      sim,
      [me.uid, ...friends],
      "channelUpdate",
      { channel_id: me.uid, channel_type: PERSON },
      me.uid,
    );
    return ok({});
  });

  r.on("GET", "user/qrcode", (req) =>
    ok({
      data: `varnik-user://${req.user.uid}?vercode=vc_${req.user.uid}`,
      qrcode: `varnik-user://${req.user.uid}`,
    }),
  );

  r.on("GET", "user/search", (req) => {
    const keyword = (req.query.get("keyword") ?? "").trim();
    const found = [...sim.world.users.values()].find(
      (u) => keyword !== "" && (u.short_no === keyword || u.uid === keyword || u.name === keyword),
    );
    if (!found) return ok({ exist: 0 });
    return ok({ exist: 1, ...userRecord(sim.world, found.uid, req.user.uid) });
  });

  r.on("POST", "user/blacklist/:uid", (req) => {
    const uid = req.params.uid ?? "";
    if (!sim.world.users.has(uid)) return fail(400, "用户不存在");
    req.user.blacklist.add(uid);
    const f = sim.world.friendsOf(req.user.uid).get(uid);
    if (f) f.version = sim.world.bump();
    return ok({});
  });

  r.on("DELETE", "user/blacklist/:uid", (req) => {
    const uid = req.params.uid ?? "";
    req.user.blacklist.delete(uid);
    const f = sim.world.friendsOf(req.user.uid).get(uid);
    if (f) f.version = sim.world.bump();
    return ok({});
  });

  r.on("GET", "user/reddot/friendApply", (req) => ok({ count: req.user.reddot_friend_apply }));

  r.on("DELETE", "user/reddot/friendApply", (req) => {
    req.user.reddot_friend_apply = 0;
    return ok({});
  });

  r.on("PUT", "users/:uid/setting", (req) => {
    const peer = req.params.uid ?? "";
    if (!sim.world.users.has(peer)) return fail(400, "用户不存在");
    const settings = req.user.settings.get(peer) ?? {};
    Object.assign(settings, bodyOf(req));
    req.user.settings.set(peer, settings);
    const conv = sim.world.conversation(req.user.uid, sim.world.keyOf(req.user.uid, peer, PERSON));
    if ("top" in settings) conv.stick = int(settings.top);
    if ("mute" in settings) conv.mute = int(settings.mute);
    toPerson(
      sim,
      [req.user.uid],
      "channelUpdate",
      { channel_id: peer, channel_type: PERSON },
      peer,
    );
    return ok({});
  });

  r.on("GET", "message/prohibit_words/sync", (req) => {
    const version = int(req.query.get("version"), 0);
    return ok(
      sim.world.prohibitWords
        .filter((w) => w.version > version)
        .map((w) => ({ ...w, created_at: "" })),
    );
  });

  r.on("GET", "sticker/user/category", () => ok(STICKER_CATEGORIES));

  r.on("GET", "sticker/user/sticker", (req) => {
    const category = req.query.get("category") ?? "";
    if (!STICKER_CATEGORIES.some((c) => c.category === category)) return ok({ list: [] });
    return ok({
      list: [1, 2, 3].map((i) => ({
        path: `sticker/${category}/${i}.json`,
        category,
        title: `贴图${i}`,
        placeholder: "",
        format: "lim",
        sort_num: i,
        width: 120,
        height: 120,
      })),
    });
  });

  r.on("POST", "/search/global", (req) => {
    const b = bodyOf(req);
    const me = req.user.uid;
    const keyword = str(b.keyword).trim();
    const page = Math.max(1, int(b.page, 1));
    const limit = Math.max(1, int(b.limit, 20));
    const channelId = str(b.channel_id);
    const channelType = int(b.channel_type, 0);
    const only = int(b.only_message, 0) === 1;
    const contentTypes = Array.isArray(b.content_type) ? b.content_type.map((t) => int(t)) : [];
    const w = sim.world;
    const friends = only
      ? []
      : [...(w.friends.get(me) ?? new Map()).entries()]
          .filter(
            ([uid, f]) =>
              f.is_deleted === 0 &&
              keyword !== "" &&
              ((w.users.get(uid)?.name ?? "").includes(keyword) || f.remark.includes(keyword)),
          )
          .map(([uid, f]) => ({
            channel_id: uid,
            channel_type: PERSON,
            channel_name: w.users.get(uid)?.name ?? uid,
            channel_remark: f.remark,
          }));
    const groups = only
      ? []
      : [...w.groups.values()]
          .filter((g) => w.isMember(g, me) && keyword !== "" && g.name.includes(keyword))
          .map((g) => ({
            channel_id: g.group_no,
            channel_type: 2,
            channel_name: g.name,
            channel_remark: String(g.settings.get(me)?.remark ?? ""),
          }));
    const keys = channelId ? [w.keyOf(me, channelId, channelType)] : w.channelKeysOf(me);
    const hits = [];
    for (const key of keys) {
      for (const m of w.visibleMessages(me, key)) {
        if (m.revoked || m.deletedFor.has(me)) continue;
        let payload: Record<string, unknown>;
        try {
          payload = JSON.parse(m.payloadText) as Record<string, unknown>;
        } catch {
          continue;
        }
        if (contentTypes.length > 0 && !contentTypes.includes(int(payload.type))) continue;
        const text =
          typeof payload.content === "string"
            ? payload.content
            : typeof payload.name === "string"
              ? payload.name
              : "";
        if (keyword !== "" && !text.includes(keyword)) continue;
        if (keyword === "" && contentTypes.length === 0) continue;
        const viewId = w.viewChannelId(m, me);
        const channelName =
          m.channelType === PERSON
            ? (w.users.get(viewId)?.name ?? viewId)
            : (w.groups.get(viewId)?.name ?? viewId);
        hits.push({
          message_id: m.messageId,
          message_idstr: m.messageId.toString(),
          message_seq: m.messageSeq,
          client_msg_no: m.clientMsgNo,
          from_uid: m.fromUid,
          from_name: w.users.get(m.fromUid)?.name ?? m.fromUid,
          timestamp: m.timestamp,
          payload,
          channel: {
            channel_id: viewId,
            channel_type: m.channelType,
            channel_name: channelName,
            channel_remark: "",
          },
        });
      }
    }
    hits.sort((a, b) => b.timestamp - a.timestamp || b.message_seq - a.message_seq);
    return ok({ friends, groups, messages: hits.slice((page - 1) * limit, page * limit) });
  });
}
