// A room chat's message made from an IM message, the names of its users, and the caches that
// all rooms share for the life of the page (names, digests, the current round's orders).

import { readAmount, type Amount } from "../../lib/amount";
import { isRecord } from "../../lib/json";
import type { Message } from "../../im/model/message";
import { MessageContentType } from "../../im/model/content_type";
import { MessageGame } from "../../im/model/contents/basic";
import { LruMap } from "../../services/lib/lru_map";

export interface ChatMsg {
  id: string;
  uid: string;
  name: string;
  avatarColor: string;
  text: string;
  time: string;
  ts: number;
  seq: number;
  isSelf: boolean;
  /** The client's number of the user's own message (the first page's copy of an echoed send). */
  clientMsgNo?: string;
  gameAction?: string;
  gameData?: unknown;
  replyFromUid?: string;
  replyFromName?: string;
  replyContent?: string;
}

export interface OrderMemo {
  betting_number: unknown;
  betting_amount: Amount;
}

/** What the chat reads of the page: the signed-in uid and person channels' titles. */
export interface ChatLookup {
  selfUid(): string;
  personTitle(uid: string): string | undefined;
}

/**
 * How many message digests the reply headers may look up: the newest, well over a round of a
 * busy room; an older reply falls back to the digest it carries itself.
 */
export const MESSAGE_DIGESTS_KEPT = 2000;

/** The caches shared by every room's chat. */
export class RoomChatCaches {
  readonly userNames = new Map<string, string>();
  readonly messageDigests = new LruMap<string, string>(MESSAGE_DIGESTS_KEPT);
  readonly orders = new Map<string, OrderMemo>();
}

export const roomChatCaches = new RoomChatCaches();

const CHAT_COLORS = [
  "#E8534A",
  "#4A90D9",
  "#27AE60",
  "#8E44AD",
  "#F39C12",
  "#16A085",
  "#D35400",
  "#3498DB",
];

/** h = h × 31 + c over the uid's code units, without wrap-around. */
export function chatColor(uid: string): string {
  let h = 0;
  for (let i = 0; i < uid.length; i += 1) h = h * 31 + uid.charCodeAt(i);
  return CHAT_COLORS[Math.abs(h) % 8] ?? "#E8534A";
}

const two = (n: number) => String(n).padStart(2, "0");

export function clockText(date: Date): string {
  return `${two(date.getHours())}:${two(date.getMinutes())}`;
}

const textOf = (v: unknown): string | undefined => (typeof v === "string" && v ? v : undefined);

/** A count or a status as a number (0 when it is none); amounts are read by `readAmount`. */
export const toNumber = (v: unknown): number => {
  const n = typeof v === "number" ? v : Number(v);
  return Number.isFinite(n) ? n : 0;
};

export function sdkMessageToChatMsg(
  message: Message,
  lookup: ChatLookup,
  caches: RoomChatCaches = roomChatCaches,
): ChatMsg | undefined {
  const content = message.content as Message["content"] | undefined;
  if (!content) return undefined;
  const isGame = message.contentType === MessageContentType.game;
  const digest = content.conversationDigest || "";
  if (!digest && !isGame) return undefined;
  if (message.messageID && digest) caches.messageDigests.set(message.messageID, digest);
  const game = isGame && content instanceof MessageGame ? content : undefined;
  if (game?.action === "issue.opening") caches.orders.clear();
  if (game?.action === "order.placed" && isRecord(game.data)) {
    const { order_id, betting_number, betting_amount } = game.data;
    const id = textOf(order_id) ?? (typeof order_id === "number" ? String(order_id) : undefined);
    if (id && betting_number !== undefined) {
      caches.orders.set(id, { betting_number, betting_amount: readAmount(betting_amount) });
    }
  }
  const uid = message.fromUID;
  const reply = content.reply;
  const msg: ChatMsg = {
    id: message.messageID || message.clientMsgNo,
    uid,
    name: lookup.personTitle(uid) || uid || "?",
    avatarColor: chatColor(uid),
    text: digest,
    time: clockText(new Date(message.timestamp * 1000)),
    ts: message.timestamp,
    seq: message.messageSeq || 0,
    isSelf: !!uid && uid === lookup.selfUid(),
  };
  if (msg.isSelf && message.clientMsgNo) msg.clientMsgNo = message.clientMsgNo;
  if (isGame) {
    msg.gameAction = game?.action ?? "";
    msg.gameData = game?.data;
  }
  if (reply) {
    const quoted = reply.content;
    const raw = quoted ? (quoted as unknown as Record<string, unknown>) : undefined;
    msg.replyFromUid = reply.fromUID;
    msg.replyFromName = lookup.personTitle(reply.fromUID) || reply.fromUID;
    msg.replyContent =
      caches.messageDigests.get(reply.messageID) ??
      (quoted?.conversationDigest || textOf(raw?.content) || textOf(raw?.text));
  }
  return msg;
}

/** "主持人" for a host, else the room members' name, the person channel's title, the uid. */
export function getUserName(
  uid: string,
  lookup: ChatLookup,
  caches: RoomChatCaches = roomChatCaches,
): string {
  if (uid.startsWith("host-")) return "主持人";
  return caches.userNames.get(uid) || lookup.personTitle(uid) || uid;
}

/** The ids of the users a message names: its sender and those of its orders and settlements. */
export function usersOf(msg: ChatMsg): string[] {
  const uids = [msg.uid];
  const data = msg.gameData;
  if (isRecord(data)) {
    for (const key of ["orders", "settlements"]) {
      const list = data[key];
      if (!Array.isArray(list)) continue;
      for (const entry of list) {
        if (!isRecord(entry)) continue;
        for (const field of ["uid", "user_id"]) {
          const id = textOf(entry[field]);
          if (id) uids.push(id);
        }
      }
    }
  }
  return [...new Set(uids)].filter((uid) => uid && !uid.startsWith("host-"));
}
