// Conversations: the list with last messages, extras, deletion and unread counts.

import { fail, ok, type Router } from "../http/router.ts";
import type { Sim } from "../sim.ts";
import {
  conversationExtraRecord,
  groupRecord,
  messageRecord,
  userRecord,
} from "../state/records.ts";
import { GROUP, PERSON, type User } from "../state/world.ts";
import { bodyOf, int, str } from "./helpers.ts";

export function registerConversationRoutes(r: Router<User>, sim: Sim): void {
  const w = () => sim.world;
  const own = (
    uid: string,
    cmd: string,
    param: Record<string, unknown>,
    channelId: string,
    channelType: number,
  ) => sim.hub.command([uid], cmd, param, () => ({ id: channelId, type: channelType }));

  /** The channel of a key as `viewer` names it. */
  const channelOfKey = (key: string, viewer: string) => {
    const type = Number(key.slice(0, key.indexOf(":")));
    const rest = key.slice(key.indexOf(":") + 1);
    if (type === PERSON) {
      const [a, b] = rest.split("|") as [string, string];
      return { id: a === viewer ? b : a, type };
    }
    return { id: rest, type };
  };

  r.on("POST", "conversation/sync", (req) => {
    const me = req.user.uid;
    const msgCount = Math.max(0, int(bodyOf(req).msg_count, 1));
    const conversations = [];
    const users = new Set<string>();
    const groups = new Set<string>();
    for (const key of w().channelKeysOf(me)) {
      const conv = w().conversation(me, key);
      if (conv.hidden) continue;
      const visible = w().visibleMessages(me, key);
      const last = visible.at(-1);
      const channel = channelOfKey(key, me);
      if (channel.type === PERSON) users.add(channel.id);
      else if (channel.type === GROUP) groups.add(channel.id);
      conversations.push({
        channel_id: channel.id,
        channel_type: channel.type,
        unread: conv.unread,
        stick: conv.stick,
        mute: conv.mute,
        timestamp: last?.timestamp ?? 0,
        last_msg_seq: last?.messageSeq ?? 0,
        last_client_msg_no: last?.clientMsgNo ?? "",
        offset_msg_seq: conv.offsetSeq,
        readed_to_msg_seq: conv.browse_to,
        version: conv.version,
        recents: visible
          .slice(-msgCount)
          .reverse()
          .map((m) => messageRecord(m, me, w())),
        extra: conversationExtraRecord(key, channel.id, channel.type, w(), me),
      });
    }
    conversations.sort((a, b) => b.timestamp - a.timestamp);
    return ok({
      uid: me,
      conversations,
      users: [...users].map((uid) => userRecord(w(), uid, me)).filter((u) => u !== undefined),
      groups: [...groups]
        .map((no) => w().groups.get(no))
        .filter((g) => g !== undefined)
        .map((g) => groupRecord(w(), g, me, sim.origin)),
    });
  });

  r.on("POST", "conversation/extra/sync", (req) => {
    const me = req.user.uid;
    const version = int(bodyOf(req).version, 0);
    const extras = [];
    for (const [key, conv] of w().conversations.get(me) ?? new Map()) {
      if (conv.extraVersion <= version) continue;
      const channel = channelOfKey(key, me);
      extras.push(conversationExtraRecord(key, channel.id, channel.type, w(), me));
    }
    extras.sort((a, b) => Number(a.version) - Number(b.version));
    return ok(extras);
  });

  r.on("POST", "conversations/:id/:type/extra", (req) => {
    const me = req.user.uid;
    const type = int(req.params.type);
    const id = req.params.id ?? "";
    const b = bodyOf(req);
    const conv = w().conversation(me, w().keyOf(me, id, type));
    conv.browse_to = int(b.browse_to, conv.browse_to);
    conv.keep_message_seq = int(b.keep_message_seq, conv.keep_message_seq);
    conv.keep_offset_y = int(b.keep_offset_y, conv.keep_offset_y);
    conv.draft = str(b.draft, conv.draft);
    conv.extraVersion = w().bump();
    own(me, "syncConversationExtra", {}, id, type);
    return ok({});
  });

  r.on("DELETE", "conversations/:id/:type", (req) => {
    const me = req.user.uid;
    const type = int(req.params.type);
    const id = req.params.id ?? "";
    const conv = w().conversation(me, w().keyOf(me, id, type));
    conv.hidden = true;
    conv.unread = 0;
    own(me, "conversationDeleted", { channel_id: id, channel_type: type }, id, type);
    return ok({});
  });

  r.on("PUT", "coversation/clearUnread", (req) => {
    const me = req.user.uid;
    const b = bodyOf(req);
    const id = str(b.channel_id);
    const type = int(b.channel_type, -1);
    if (!id || type < 0) return fail(400, "channel_id 和 channel_type 不能为空");
    const conv = w().conversation(me, w().keyOf(me, id, type));
    conv.unread = Math.max(0, int(b.unread, 0));
    own(me, "unreadClear", { channel_id: id, channel_type: type, unread: conv.unread }, id, type);
    return ok({});
  });
}
