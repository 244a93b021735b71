// The notification card as the main window hands it to the notify window: its fields, the
// avatar tile's colour and letter.

import { displayNameOf } from "../../data/channel_lookup";
import type { ChannelInfo } from "../../im/managers/channel_info";
import type { Message } from "../../im/model/message";

/** One card; the keys are the ones the native side reads and gives back with the event. */
export interface NotificationPayload {
  id: string;
  channelId: string;
  channelType: number;
  title: string;
  body: string;
  /** When present the card shows this image instead of the coloured tile. */
  avatarUrl?: string | null;
  avatarText: string;
  avatarColor: string;
  fromUid: string;
  messageId: string;
}

export const AVATAR_PALETTE = [
  "#F97316",
  "#4A90D9",
  "#10B981",
  "#8B5CF6",
  "#EF4444",
  "#F59E0B",
  "#06B6D4",
  "#EC4899",
] as const;

/** A stable palette colour for a key: a 31-multiplier hash over its UTF-16 code units. */
export function avatarColorFor(key: string): string {
  let h = 0;
  for (let i = 0; i < key.length; i++) {
    h = (Math.imul(h, 31) + key.charCodeAt(i)) >>> 0;
  }
  return AVATAR_PALETTE[h % AVATAR_PALETTE.length] ?? AVATAR_PALETTE[0];
}

/** The tile's letter: the title's first character upper-cased, "?" for a blank title. */
export function avatarTextOf(title: string): string {
  const first = Array.from(title.trim())[0];
  return first === undefined ? "?" : first.toUpperCase();
}

export const DEFAULT_TITLE = "新消息";

/** The card of a message; `now` (ms) makes the id unique among cards of one message. */
export function notificationPayload(
  message: Message,
  channelInfo: ChannelInfo | undefined,
  text: string,
  now: number,
): NotificationPayload {
  const title = displayNameOf(channelInfo) ?? DEFAULT_TITLE;
  const channelId = message.channel.channelID;
  const idBase = message.messageID || message.clientMsgNo || "n";
  return {
    id: `${idBase}-${now}`,
    channelId,
    channelType: message.channel.channelType,
    title,
    body: text,
    avatarText: avatarTextOf(title),
    avatarColor: avatarColorFor(channelId || title),
    fromUid: message.fromUID || "",
    messageId: message.messageID || "",
  };
}
