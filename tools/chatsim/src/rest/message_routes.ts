// Messages: channel sync, extras, reminders, read receipts, revoke, edit, delete, offset, pins.

import { idOf } from "../http/json.ts";
import { fail, ok, type Router } from "../http/router.ts";
import type { Sim } from "../sim.ts";
import { messageExtraRecord, messageRecord } from "../state/records.ts";
import { GROUP, nowSeconds, type Message, type User } from "../state/world.ts";
import { bodyOf, int, str } from "./helpers.ts";
import { toChannelOf } from "./notify.ts";
import { spelledPinnedAnswer } from "./pinned_spelling.ts";

const PULL_DOWN = 0;

/** One page of a channel: pull down gives the newest `limit` at or below `start` (all when 0),
 *  pull up the oldest `limit` above `start`; `end`, when set, bounds the other side. */
export function pageOf(
  messages: Message[],
  start: number,
  end: number,
  limit: number,
  pullMode: number,
): Message[] {
  if (pullMode === PULL_DOWN) {
    const inRange = messages.filter(
      (m) => (start <= 0 || m.messageSeq <= start) && (end <= 0 || m.messageSeq >= end),
    );
    return inRange.slice(Math.max(0, inRange.length - limit));
  }
  const inRange = messages.filter((m) => m.messageSeq > start && (end <= 0 || m.messageSeq <= end));
  return inRange.slice(0, limit);
}

export function registerMessageRoutes(r: Router<User>, sim: Sim): void {
  const w = () => sim.world;
  const channelOf = (b: Record<string, unknown>) => ({
    id: str(b.channel_id),
    type: int(b.channel_type, 0),
  });

  /** Whether `uid` may read the channel at all. */
  const mayRead = (uid: string, key: string) => {
    if (key.startsWith("1:")) return key.slice(2).split("|").includes(uid);
    if (key.startsWith("2:")) {
      const g = w().groups.get(key.slice(2));
      return g !== undefined && g.members.has(uid);
    }
    return true;
  };

  r.on("POST", "message/channel/sync", (req) => {
    const me = req.user.uid;
    const b = bodyOf(req);
    const channel = channelOf(b);
    if (!channel.id) return fail(400, "channel_id 不能为空");
    const key = w().keyOf(me, channel.id, channel.type);
    if (!mayRead(me, key)) return fail(400, "无权查看此频道");
    const limit = Math.min(10_000, Math.max(1, int(b.limit, 30)));
    const start = int(b.start_message_seq, 0);
    const end = int(b.end_message_seq, 0);
    const pullMode = int(b.pull_mode, PULL_DOWN);
    const all = w().visibleMessages(me, key);
    const page = pageOf(all, start, end, limit, pullMode);
    const first = page[0];
    const last = page.at(-1);
    const more =
      page.length > 0 &&
      (pullMode === PULL_DOWN
        ? all.some((m) => m.messageSeq < (first as Message).messageSeq)
        : all.some((m) => m.messageSeq > (last as Message).messageSeq));
    return ok({
      start_message_seq: start,
      end_message_seq: end,
      pull_mode: pullMode,
      more: more ? 1 : 0,
      messages: page.map((m) => messageRecord(m, me, w())),
    });
  });

  r.on("POST", "message/extra/sync", (req) => {
    const me = req.user.uid;
    const b = bodyOf(req);
    const channel = channelOf(b);
    const key = w().keyOf(me, channel.id, channel.type);
    const version = int(b.extra_version, 0);
    const limit = Math.max(1, int(b.limit, 100));
    const extras = w()
      .visibleMessages(me, key)
      .filter((m) => m.extraVersion > version)
      .sort((a, b2) => a.extraVersion - b2.extraVersion)
      .slice(0, limit)
      .map((m) => messageExtraRecord(m, me, w()));
    return ok(extras);
  });

  r.on("POST", "message/reminder/sync", (req) => {
    const me = req.user.uid;
    const b = bodyOf(req);
    const version = int(b.version, 0);
    const limit = Math.max(1, int(b.limit, 100));
    const channelIds = Array.isArray(b.channel_ids) ? b.channel_ids.map((x) => str(x)) : [];
    const list = w()
      .reminders.filter((x) => x.uid === me && x.version > version)
      .filter((x) => channelIds.length === 0 || channelIds.includes(x.message.channelId))
      .sort((a, b2) => a.version - b2.version)
      .slice(0, limit)
      .map((x) => ({
        id: x.id,
        channel_id: w().viewChannelId(x.message, me),
        channel_type: x.message.channelType,
        message_id: x.message.messageId,
        message_idstr: x.message.messageId.toString(),
        message_seq: x.message.messageSeq,
        client_msg_no: x.message.clientMsgNo,
        reminder_type: x.reminder_type,
        uid: me,
        publisher: x.message.fromUid,
        text: x.text,
        data: x.data,
        is_locate: 1,
        version: x.version,
        done: x.done,
      }));
    return ok(list);
  });

  r.on("POST", "message/reminder/done", (req) => {
    const me = req.user.uid;
    const ids = (Array.isArray(req.body) ? req.body : []).map((x) => int(x, -1));
    for (const x of w().reminders) {
      if (x.uid === me && ids.includes(x.id) && x.done === 0) {
        x.done = 1;
        x.version = w().bump();
      }
    }
    sim.hub.command([me], "syncReminders", {}, () => ({ id: me, type: 1 }));
    return ok({});
  });

  r.on("POST", "message/readed", (req) => {
    const me = req.user.uid;
    const b = bodyOf(req);
    const channel = channelOf(b);
    const key = w().keyOf(me, channel.id, channel.type);
    const ids = Array.isArray(b.message_ids) ? b.message_ids.map(idOf) : [];
    for (const id of ids) {
      if (id === undefined) continue;
      const m = w().findMessage(key, id);
      if (!m || m.fromUid === me || m.readers.has(me)) continue;
      m.readers.add(me);
      w().bumpExtra(m);
      sim.hub.command([m.fromUid], "syncMessageExtra", {}, () => ({
        id: w().viewChannelId(m, m.fromUid),
        type: m.channelType,
      }));
    }
    return ok({});
  });

  r.on("POST", "message/revoke", (req) => {
    const me = req.user.uid;
    const channelId = req.query.get("channel_id") ?? "";
    const channelType = int(req.query.get("channel_type"), 0);
    const id = idOf(req.query.get("message_id") ?? "");
    const key = w().keyOf(me, channelId, channelType);
    const m = id !== undefined ? w().findMessage(key, id) : undefined;
    if (!m) return fail(400, "消息不存在");
    const group = channelType === GROUP ? w().groups.get(channelId) : undefined;
    const role = group?.members.get(me)?.role ?? 0;
    if (m.fromUid !== me && role !== 1 && role !== 2) return fail(400, "只能撤回自己的消息");
    const window = int(w().appConfig.revoke_second, 0);
    if (m.fromUid === me && window > 0 && nowSeconds() - m.timestamp > window)
      return fail(400, "消息已超过可撤回时间");
    if (!m.revoked) {
      m.revoked = true;
      m.revoker = me;
      w().bumpExtra(m);
    }
    toChannelOf(
      sim,
      m,
      "messageRevoke",
      { message_id: m.messageId.toString(), client_msg_no: m.clientMsgNo },
      me,
    );
    return ok({});
  });

  r.on("POST", "message/edit", (req) => {
    const me = req.user.uid;
    const b = bodyOf(req);
    const channel = channelOf(b);
    const id = idOf(b.message_id);
    const m =
      id !== undefined ? w().findMessage(w().keyOf(me, channel.id, channel.type), id) : undefined;
    if (!m) return fail(400, "消息不存在");
    if (m.fromUid !== me) return fail(400, "只能编辑自己的消息");
    const content = typeof b.content === "string" ? b.content : JSON.stringify(b.content ?? {});
    try {
      JSON.parse(content);
    } catch {
      return fail(400, "content 不是 JSON");
    }
    m.editedContent = content;
    m.editedAt = nowSeconds();
    w().bumpExtra(m);
    toChannelOf(sim, m, "syncMessageExtra", {}, me);
    return ok({});
  });

  r.on("DELETE", "message", (req) => {
    const me = req.user.uid;
    const list = Array.isArray(req.body) ? req.body : [];
    for (const item of list) {
      const x = (item ?? {}) as Record<string, unknown>;
      const id = idOf(x.message_id);
      const m =
        id !== undefined
          ? w().findMessage(w().keyOf(me, str(x.channel_id), int(x.channel_type)), id)
          : undefined;
      if (m) m.deletedFor.add(me);
    }
    return ok({});
  });

  r.on("POST", "message/offset", (req) => {
    const me = req.user.uid;
    const b = bodyOf(req);
    const channel = channelOf(b);
    const conv = w().conversation(me, w().keyOf(me, channel.id, channel.type));
    conv.offsetSeq = Math.max(conv.offsetSeq, int(b.message_seq, 0));
    return ok({});
  });

  // ---- pinned messages ---------------------------------------------------------------------

  r.on("POST", "/message/pinned", (req) => {
    const me = req.user.uid;
    const b = bodyOf(req);
    const channel = channelOf(b);
    const key = w().keyOf(me, channel.id, channel.type);
    const id = idOf(b.message_id);
    const m = id !== undefined ? w().findMessage(key, id) : undefined;
    if (!m) return fail(400, "消息不存在");
    if (channel.type === GROUP) {
      const role = w().groups.get(channel.id)?.members.get(me)?.role ?? 0;
      if (role !== 1 && role !== 2) return fail(400, "只有群主或管理员才能置顶消息");
    }
    const store = w().channel(key, channel.type);
    const version = ++store.pinnedVersion;
    const existing = store.pinned.get(m.messageId.toString());
    if (existing && existing.is_deleted === 0) {
      existing.is_deleted = 1;
      existing.version = version;
    } else {
      store.pinned.set(m.messageId.toString(), {
        message: m,
        version,
        is_deleted: 0,
        created_at: Date.now(),
      });
    }
    toChannelOf(
      sim,
      m,
      "syncPinnedMessage",
      { channel_id: channel.id, channel_type: channel.type },
      me,
    );
    return ok({});
  });

  r.on("POST", "/message/pinned/sync", (req) => {
    const me = req.user.uid;
    const b = bodyOf(req);
    const channel = channelOf(b);
    const key = w().keyOf(me, channel.id, channel.type);
    const store = w().channels.get(key);
    const version = int(b.version, 0);
    const entries = [...(store?.pinned.values() ?? [])].filter((p) => p.version > version);
    return ok(
      spelledPinnedAnswer(sim.pinnedSpelling, {
        version: store?.pinnedVersion ?? 0,
        pinned_messages: entries.map((p) => ({
          message_id: p.message.messageId,
          message_idstr: p.message.messageId.toString(),
          message_seq: p.message.messageSeq,
          channel_id: channel.id,
          channel_type: channel.type,
          is_deleted: p.is_deleted,
          version: p.version,
          created_at: new Date(p.created_at).toISOString(),
        })),
        messages: entries
          .filter((p) => p.is_deleted === 0)
          .map((p) => messageRecord(p.message, me, w())),
      }),
    );
  });

  r.on("POST", "/message/pinned/clear", (req) => {
    const me = req.user.uid;
    const b = bodyOf(req);
    const channel = channelOf(b);
    const key = w().keyOf(me, channel.id, channel.type);
    const store = w().channels.get(key);
    if (store) {
      const version = ++store.pinnedVersion;
      for (const p of store.pinned.values()) {
        if (p.is_deleted === 0) {
          p.is_deleted = 1;
          p.version = version;
        }
      }
      const any = store.messages.at(-1);
      if (any)
        toChannelOf(
          sim,
          any,
          "syncPinnedMessage",
          { channel_id: channel.id, channel_type: channel.type },
          me,
        );
    }
    return ok({});
  });
}
