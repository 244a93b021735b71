// Contacts: sync, requests, confirmation, remarks, deletion.

import { fail, ok, type Router } from "../http/router.ts";
import type { Sim } from "../sim.ts";
import { userRecord } from "../state/records.ts";
import type { User } from "../state/world.ts";
import { bodyOf, int, str } from "./helpers.ts";
import { betweenTwo, toPerson } from "./notify.ts";

export function registerFriendRoutes(r: Router<User>, sim: Sim): void {
  const w = () => sim.world;

  r.on("GET", "friend/sync", (req) => {
    const me = req.user.uid;
    const keyword = req.query.get("keyword");
    const version = int(req.query.get("version"), 0);
    const limit = int(req.query.get("limit"), 0);
    const entries = [...(w().friends.get(me) ?? new Map()).entries()]
      .filter(([uid, f]) => {
        if (keyword !== null) {
          const name = w().users.get(uid)?.name ?? "";
          return keyword === "" || name.includes(keyword) || f.remark.includes(keyword);
        }
        return f.version > version;
      })
      .sort((a, b) => a[1].version - b[1].version);
    const records = entries.map(([uid, f]) => ({
      ...userRecord(w(), uid, me),
      version: f.version,
      is_deleted: f.is_deleted,
    }));
    return ok(limit > 0 ? records.slice(0, limit) : records);
  });

  r.on("GET", "/friend/apply", (req) => {
    const me = req.user.uid;
    const page = Math.max(1, int(req.query.get("page_index"), 1));
    const size = Math.max(1, int(req.query.get("page_size"), 20));
    const list = w()
      .friendRequests.filter((q) => q.to_uid === me)
      .sort((a, b) => b.created_at - a.created_at)
      .map((q, i) => ({
        id: i + 1,
        uid: me,
        to_uid: q.from_uid,
        to_name: w().users.get(q.from_uid)?.name ?? q.from_uid,
        remark: q.remark,
        status: q.status,
        token: q.token,
        created_at: new Date(q.created_at * 1000).toISOString(),
      }));
    return ok(list.slice((page - 1) * size, page * size));
  });

  r.on("DELETE", "/friend/apply/:to_uid", (req) => {
    const list = w().friendRequests;
    const i = list.findIndex((q) => q.to_uid === req.user.uid && q.from_uid === req.params.to_uid);
    if (i >= 0) list.splice(i, 1);
    return ok({});
  });

  r.on("POST", "friend/apply", (req) => {
    const b = bodyOf(req);
    const me = req.user;
    const to = str(b.to_uid);
    const target = w().users.get(to);
    if (!target) return fail(400, "用户不存在");
    if (to === me.uid) return fail(400, "不能添加自己为好友");
    if (w().isFriend(me.uid, to)) return fail(400, "已经是好友");
    if (str(b.vercode) !== "" && str(b.vercode) !== `vc_${to}`) return fail(400, "验证码错误");
    const request = w().addFriendRequest(me.uid, to, str(b.remark));
    toPerson(
      sim,
      [to],
      "friendRequest",
      {
        apply_uid: me.uid,
        apply_name: me.name,
        remark: request.remark,
        token: request.token,
        to_uid: to,
      },
      me.uid,
      me.uid,
    );
    return ok({});
  });

  r.on("POST", "friend/sure", (req) => {
    const token = str(bodyOf(req).token);
    const request = w().friendRequests.find((q) => q.token === token && q.to_uid === req.user.uid);
    if (!request) return fail(400, "好友请求不存在或已过期");
    request.status = 1;
    w().befriend(req.user.uid, request.from_uid, "", "");
    const applicant = request.from_uid;
    const accepter = req.user.uid;
    toPerson(
      sim,
      [applicant],
      "friendAccept",
      { from_uid: accepter, to_uid: applicant },
      accepter,
      accepter,
    );
    toPerson(
      sim,
      [accepter],
      "friendAccept",
      { from_uid: applicant, to_uid: applicant },
      applicant,
      applicant,
    );
    const { message } = w().addMessage({
      fromUid: accepter,
      channelId: applicant,
      channelType: 1,
      payloadText: JSON.stringify({ type: 1, content: "我们已经是好友了，可以开始聊天了" }),
    });
    sim.hub.deliver(message);
    return ok({});
  });

  r.on("PUT", "friend/remark", (req) => {
    const b = bodyOf(req);
    const f = w().friends.get(req.user.uid)?.get(str(b.uid));
    if (!f || f.is_deleted === 1) return fail(400, "不是好友");
    f.remark = str(b.remark);
    f.version = w().bump();
    toPerson(
      sim,
      [req.user.uid],
      "channelUpdate",
      { channel_id: str(b.uid), channel_type: 1 },
      str(b.uid),
    );
    return ok({});
  });

  r.on("DELETE", "friends/:uid", (req) => {
    const peer = req.params.uid ?? "";
    if (!w().isFriend(req.user.uid, peer)) return fail(400, "不是好友");
    w().unfriend(req.user.uid, peer);
    betweenTwo(sim, req.user.uid, peer, "friendDeleted", (other) => ({ uid: other }));
    return ok({});
  });
}
