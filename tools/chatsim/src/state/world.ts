// The simulated service's whole state, in memory: users, friends, groups, conversations and
// messages. Seeded from a fixture; every REST route and the IM link read and change it here.

import { randomBytes, randomUUID } from "node:crypto";
import type { Fixture } from "./fixture.ts";

export const PERSON = 1;
export const GROUP = 2;

/** New message ids start above 2^53 so that a client that reads them as doubles is caught. */
const FIRST_MESSAGE_ID = (1n << 53n) + 10_000n;

export interface User {
  uid: string;
  name: string;
  short_no: string;
  sex: number;
  token: string;
  avatar_version: number;
  category: string;
  blacklist: Set<string>;
  /** Settings of the user's own person channels (mute, top, receipt ...), by peer uid. */
  settings: Map<string, Record<string, unknown>>;
  reddot_friend_apply: number;
  online: boolean;
  last_offline: number;
  extra: Record<string, unknown>;
}

export interface Friend {
  remark: string;
  version: number;
  is_deleted: number;
  created_at: string;
}

export interface FriendRequest {
  from_uid: string;
  to_uid: string;
  remark: string;
  token: string;
  status: number;
  created_at: number;
}

export interface Member {
  uid: string;
  remark: string;
  role: number;
  version: number;
  is_deleted: number;
  status: number;
  created_at: string;
  invite_uid: string;
}

export interface Group {
  group_no: string;
  name: string;
  notice: string;
  owner: string;
  members: Map<string, Member>;
  blacklist: Set<string>;
  forbidden: number;
  invite: number;
  avatar_version: number;
  version: number;
  disbanded: boolean;
  created_at: string;
  /** Per-member settings of the group channel (mute, top, save, remark ...). */
  settings: Map<string, Record<string, unknown>>;
  extra: Record<string, unknown>;
  /** The live-stream address of the group record; "{origin}" is the service's origin. */
  video_url: string;
}

export interface MessageHeader {
  reddot: boolean;
  noPersist: boolean;
  syncOnce: boolean;
}

export interface Message {
  messageId: bigint;
  messageSeq: number;
  clientMsgNo: string;
  clientSeq: number;
  fromUid: string;
  channelType: number;
  /** Group number, or for a person channel the receiver as the sender named it. */
  channelId: string;
  /** The channel's key in the store (a person channel is one key for both sides). */
  key: string;
  timestamp: number;
  setting: number;
  header: MessageHeader;
  /** The content's UTF-8 JSON text. */
  payloadText: string;
  revoked: boolean;
  revoker: string;
  editedContent: string | undefined;
  editedAt: number;
  readers: Set<string>;
  deletedFor: Set<string>;
  extraVersion: number;
}

export interface ChannelStore {
  key: string;
  type: number;
  seq: number;
  messages: Message[];
  byClientMsgNo: Map<string, Message>;
  extraVersion: number;
  pinned: Map<
    string,
    { message: Message; version: number; is_deleted: number; created_at: number }
  >;
  pinnedVersion: number;
}

export interface ConversationState {
  unread: number;
  stick: number;
  mute: number;
  browse_to: number;
  keep_message_seq: number;
  keep_offset_y: number;
  draft: string;
  extraVersion: number;
  /** Hidden after a delete, until its next message. */
  hidden: boolean;
  /** Messages up to this seq are cleared for the user (message/offset). */
  offsetSeq: number;
  version: number;
}

export interface Reminder {
  id: number;
  uid: string;
  message: Message;
  reminder_type: number;
  text: string;
  data: Record<string, unknown>;
  version: number;
  done: number;
}

export interface NewMessage {
  fromUid: string;
  channelId: string;
  channelType: number;
  payloadText: string;
  clientMsgNo?: string;
  clientSeq?: number;
  setting?: number;
  header?: Partial<MessageHeader>;
  timestamp?: number;
  messageId?: bigint;
}

export function personKey(a: string, b: string): string {
  return a < b ? `1:${a}|${b}` : `1:${b}|${a}`;
}

export function nowSeconds(): number {
  return Math.floor(Date.now() / 1000);
}

function isoDate(seconds: number): string {
  return new Date(seconds * 1000).toISOString().replace("T", " ").slice(0, 19);
}

export class World {
  readonly users = new Map<string, User>();
  readonly friends = new Map<string, Map<string, Friend>>();
  readonly friendRequests: FriendRequest[] = [];
  readonly groups = new Map<string, Group>();
  readonly channels = new Map<string, ChannelStore>();
  readonly conversations = new Map<string, Map<string, ConversationState>>();
  readonly reminders: Reminder[] = [];
  readonly prohibitWords: { id: number; content: string; is_deleted: number; version: number }[] =
    [];
  appConfig: Record<string, unknown> = {};
  appVersion: Record<string, unknown> = {};
  private version = 1;
  private nextMessageId = FIRST_MESSAGE_ID;
  private nextReminderId = 1;
  private groupCounter = 1;

  constructor(fixture: Fixture) {
    const created = isoDate(nowSeconds() - 86_400 * 30);
    for (const u of fixture.users) {
      this.users.set(u.uid, {
        uid: u.uid,
        name: u.name,
        short_no: u.short_no ?? u.uid,
        sex: u.sex ?? 0,
        token: u.token,
        avatar_version: u.avatar_version ?? 1,
        category: u.category ?? "",
        blacklist: new Set(),
        settings: new Map(),
        reddot_friend_apply: 0,
        online: false,
        last_offline: nowSeconds() - 3600,
        extra: {},
      });
    }
    for (const f of fixture.friends ?? []) {
      this.befriend(f.uid, f.friend, f.remark ?? "", "");
    }
    for (const r of fixture.friend_requests ?? [])
      this.addFriendRequest(r.from_uid, r.to_uid, r.remark ?? "");
    for (const g of fixture.groups ?? []) {
      const group = this.newGroup(g.group_no, g.name, g.owner, g.members);
      group.notice = g.notice ?? "";
      group.video_url = g.video_url ?? "";
      for (const m of g.managers ?? []) {
        const member = group.members.get(m);
        if (member && member.role === 0) member.role = 2;
      }
      group.created_at = created;
      for (const uid of g.saved_by ?? []) group.settings.set(uid, { save: 1 });
    }
    for (const m of fixture.messages ?? []) {
      this.addMessage({
        fromUid: m.from_uid,
        channelId: m.channel_id,
        channelType: m.channel_type,
        payloadText: JSON.stringify(m.payload),
        timestamp: m.timestamp,
        messageId: m.message_id !== undefined ? BigInt(m.message_id) : undefined,
      });
    }
    (fixture.prohibit_words ?? []).forEach((content, i) =>
      this.prohibitWords.push({ id: i + 1, content, is_deleted: 0, version: this.bump() }),
    );
    this.appConfig = { revoke_second: 120, ...(fixture.app_config ?? {}) };
    this.appVersion = { app_version: "1.0.0", update_desc: "", ...(fixture.app_version ?? {}) };
  }

  newMessageId(): bigint {
    return this.nextMessageId++;
  }

  bump(): number {
    return ++this.version;
  }

  // ---- users and friends -------------------------------------------------------------------

  userByToken(token: string | undefined): User | undefined {
    if (!token) return undefined;
    for (const u of this.users.values()) if (u.token === token) return u;
    return undefined;
  }

  friendsOf(uid: string): Map<string, Friend> {
    let map = this.friends.get(uid);
    if (!map) {
      map = new Map();
      this.friends.set(uid, map);
    }
    return map;
  }

  isFriend(a: string, b: string): boolean {
    const f = this.friends.get(a)?.get(b);
    return f !== undefined && f.is_deleted === 0;
  }

  befriend(a: string, b: string, remarkOfB: string, remarkOfA: string): void {
    const at = isoDate(nowSeconds());
    this.friendsOf(a).set(b, {
      remark: remarkOfB,
      version: this.bump(),
      is_deleted: 0,
      created_at: at,
    });
    this.friendsOf(b).set(a, {
      remark: remarkOfA,
      version: this.bump(),
      is_deleted: 0,
      created_at: at,
    });
  }

  unfriend(a: string, b: string): void {
    for (const [x, y] of [
      [a, b],
      [b, a],
    ] as const) {
      const f = this.friends.get(x)?.get(y);
      if (f) {
        f.is_deleted = 1;
        f.version = this.bump();
      }
    }
  }

  addFriendRequest(fromUid: string, toUid: string, remark: string): FriendRequest {
    const existing = this.friendRequests.findIndex(
      (r) => r.from_uid === fromUid && r.to_uid === toUid,
    );
    if (existing >= 0) this.friendRequests.splice(existing, 1);
    const request: FriendRequest = {
      from_uid: fromUid,
      to_uid: toUid,
      remark,
      token: randomBytes(12).toString("hex"),
      status: 0,
      created_at: nowSeconds(),
    };
    this.friendRequests.push(request);
    const target = this.users.get(toUid);
    if (target) target.reddot_friend_apply += 1;
    return request;
  }

  // ---- groups ------------------------------------------------------------------------------

  newGroup(groupNo: string | undefined, name: string, owner: string, members: string[]): Group {
    const no = groupNo ?? `g${Date.now().toString(36)}${this.groupCounter++}`;
    const at = isoDate(nowSeconds());
    const group: Group = {
      group_no: no,
      name,
      notice: "",
      owner,
      members: new Map(),
      blacklist: new Set(),
      forbidden: 0,
      invite: 0,
      avatar_version: 1,
      version: this.bump(),
      disbanded: false,
      created_at: at,
      settings: new Map(),
      extra: {},
      video_url: "",
    };
    this.groups.set(no, group);
    this.addMembers(group, [owner, ...members.filter((m) => m !== owner)], owner);
    const ownerMember = group.members.get(owner);
    if (ownerMember) ownerMember.role = 1;
    return group;
  }

  addMembers(group: Group, uids: string[], inviter: string): string[] {
    const added: string[] = [];
    for (const uid of uids) {
      if (!this.users.has(uid)) continue;
      const existing = group.members.get(uid);
      if (existing && existing.is_deleted === 0) continue;
      group.members.set(uid, {
        uid,
        remark: "",
        role: 0,
        version: this.bump(),
        is_deleted: 0,
        status: 1,
        created_at: isoDate(nowSeconds()),
        invite_uid: uid === inviter ? "" : inviter,
      });
      added.push(uid);
    }
    return added;
  }

  removeMembers(group: Group, uids: string[]): string[] {
    const removed: string[] = [];
    for (const uid of uids) {
      const m = group.members.get(uid);
      if (!m || m.is_deleted === 1) continue;
      m.is_deleted = 1;
      m.role = 0;
      m.version = this.bump();
      removed.push(uid);
    }
    return removed;
  }

  activeMembers(group: Group): Member[] {
    return [...group.members.values()].filter((m) => m.is_deleted === 0);
  }

  isMember(group: Group, uid: string): boolean {
    const m = group.members.get(uid);
    return m !== undefined && m.is_deleted === 0;
  }

  // ---- channels and messages ---------------------------------------------------------------

  /** The store key of a channel as `viewer` names it. */
  keyOf(viewer: string, channelId: string, channelType: number): string {
    return channelType === PERSON ? personKey(viewer, channelId) : `${channelType}:${channelId}`;
  }

  channel(key: string, type: number): ChannelStore {
    let c = this.channels.get(key);
    if (!c) {
      c = {
        key,
        type,
        seq: 0,
        messages: [],
        byClientMsgNo: new Map(),
        extraVersion: 0,
        pinned: new Map(),
        pinnedVersion: 0,
      };
      this.channels.set(key, c);
    }
    return c;
  }

  /** The users who take part in a channel (a person channel's two sides, a group's members). */
  participants(key: string): string[] {
    if (key.startsWith("1:")) return key.slice(2).split("|");
    if (key.startsWith("2:")) {
      const group = this.groups.get(key.slice(2));
      return group ? this.activeMembers(group).map((m) => m.uid) : [];
    }
    return [];
  }

  /** The channel id of a message as `viewer` sees it. */
  viewChannelId(message: Message, viewer: string): string {
    if (message.channelType !== PERSON) return message.channelId;
    return viewer === message.fromUid ? message.channelId : message.fromUid;
  }

  findMessage(key: string, messageId: bigint): Message | undefined {
    const c = this.channels.get(key);
    if (!c) return undefined;
    for (let i = c.messages.length - 1; i >= 0; i--) {
      const m = c.messages[i] as Message;
      if (m.messageId === messageId) return m;
    }
    return undefined;
  }

  /** Stores a message; a clientMsgNo the sender already used gives the first message back. */
  addMessage(input: NewMessage): { message: Message; duplicate: boolean } {
    const key = this.keyOf(input.fromUid, input.channelId, input.channelType);
    const channel = this.channel(key, input.channelType);
    const dedupKey = input.clientMsgNo ? `${input.fromUid}\u0000${input.clientMsgNo}` : "";
    const seen = dedupKey ? channel.byClientMsgNo.get(dedupKey) : undefined;
    if (seen) return { message: seen, duplicate: true };
    const messageId = input.messageId ?? this.nextMessageId++;
    if (messageId >= this.nextMessageId && messageId < FIRST_MESSAGE_ID * 2n)
      this.nextMessageId = messageId + 1n;
    // a message that is not kept takes no place in the channel's sequence
    const message = this.record(input, key, messageId, input.header?.noPersist ? 0 : ++channel.seq);
    if (!message.header.noPersist) {
      channel.messages.push(message);
      if (dedupKey) channel.byClientMsgNo.set(dedupKey, message);
      this.noteNewMessage(message);
    }
    return { message, duplicate: false };
  }

  /** A message that is sent but never stored (system commands), with a fresh id. */
  transientMessage(input: NewMessage): Message {
    return this.record(
      { ...input, header: { reddot: false, noPersist: true, ...(input.header ?? {}) } },
      "",
      this.newMessageId(),
      0,
    );
  }

  private record(input: NewMessage, key: string, messageId: bigint, messageSeq: number): Message {
    return {
      messageId,
      messageSeq,
      clientMsgNo: input.clientMsgNo || randomUUID().replace(/-/g, ""),
      clientSeq: input.clientSeq ?? 0,
      fromUid: input.fromUid,
      channelType: input.channelType,
      channelId: input.channelId,
      key,
      timestamp: input.timestamp ?? nowSeconds(),
      setting: input.setting ?? 0,
      header: { reddot: true, noPersist: false, syncOnce: false, ...(input.header ?? {}) },
      payloadText: input.payloadText,
      revoked: false,
      revoker: "",
      editedContent: undefined,
      editedAt: 0,
      readers: new Set(),
      deletedFor: new Set(),
      extraVersion: 0,
    };
  }

  /** Unread counts, hidden conversations and mention reminders follow a new message. */
  private noteNewMessage(message: Message): void {
    let mentioned: string[] = [];
    let mentionAll = false;
    try {
      const payload = (
        message.payloadText.includes('"mention"') ? JSON.parse(message.payloadText) : {}
      ) as {
        mention?: { all?: number; uids?: string[] };
      };
      mentionAll = payload.mention?.all === 1;
      mentioned = payload.mention?.uids ?? [];
    } catch {
      // a payload that is not JSON mentions nobody
    }
    for (const uid of this.participants(message.key)) {
      const conv = this.conversation(uid, message.key);
      conv.hidden = false;
      if (uid !== message.fromUid && message.header.reddot) conv.unread += 1;
      if (uid === message.fromUid) continue;
      if (message.channelType === GROUP && (mentionAll || mentioned.includes(uid))) {
        this.reminders.push({
          id: this.nextReminderId++,
          uid,
          message,
          reminder_type: 1,
          text: "[有人@我]",
          data: {},
          version: this.bump(),
          done: 0,
        });
      }
    }
  }

  conversation(uid: string, key: string): ConversationState {
    let byKey = this.conversations.get(uid);
    if (!byKey) {
      byKey = new Map();
      this.conversations.set(uid, byKey);
    }
    let conv = byKey.get(key);
    if (!conv) {
      conv = {
        unread: 0,
        stick: 0,
        mute: 0,
        browse_to: 0,
        keep_message_seq: 0,
        keep_offset_y: 0,
        draft: "",
        extraVersion: 0,
        hidden: false,
        offsetSeq: 0,
        version: this.bump(),
      };
      byKey.set(key, conv);
    }
    return conv;
  }

  /** The messages of a channel that `viewer` still sees (cleared and deleted ones left out). */
  visibleMessages(viewer: string, key: string): Message[] {
    const c = this.channels.get(key);
    if (!c) return [];
    const offset = this.conversations.get(viewer)?.get(key)?.offsetSeq ?? 0;
    return c.messages.filter((m) => m.messageSeq > offset);
  }

  bumpExtra(message: Message): void {
    const channel = this.channel(message.key, message.channelType);
    message.extraVersion = ++channel.extraVersion;
  }

  /** The keys of every channel `uid` takes part in that holds messages. */
  channelKeysOf(uid: string): string[] {
    const keys: string[] = [];
    for (const c of this.channels.values()) {
      if (c.messages.length === 0) continue;
      if (this.participants(c.key).includes(uid)) keys.push(c.key);
    }
    return keys;
  }
}
