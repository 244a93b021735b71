// What the live events do to a message of the open conversation, as functions from a wrap to
// its replacement: the acknowledgement of a send, a revoke, the server's extras, an arrived
// image, and the typing row. A changed wrap is a shallow copy (rows are memoised on the wrap
// object); the message inside is shared, so its fields change in place.

import { ActionCategory, lookupMeta } from "../../im/game/game_actions";
import type { ChannelInfo } from "../../im/managers/channel_info";
import { MessageGame } from "../../im/model/contents/basic";
import type { Message, MessageExtra } from "../../im/model/message";
import type { SendackPacket } from "../../im/proto/packets";
import { MessageContentType, MessageContentTypeConst } from "../../im/model/content_type";
import { MessageStatus } from "../../im/model/message_status";
import { copyWrap, type ChatWrap } from "./chat_wrap";
import type { ImageDoneEvent, SendAck } from "./ports";
import { ORDER_FACTOR } from "./window_rules";

const REASON_SUCCESS = 1;

export function ackSucceeded(ack: SendAck): boolean {
  return ack.reasonCode === REASON_SUCCESS;
}

/** The send as the server answered it: its id and sequence, sent or failed with the reason. */
export function acknowledged<W extends ChatWrap>(wrap: W, ack: SendAck): W {
  const message = wrap.message;
  message.messageID = ack.messageID.toString();
  message.messageSeq = ack.messageSeq;
  // a failed send carries no sequence: it keeps its place after the sequenced messages
  if (ack.messageSeq > 0) wrap.order = ORDER_FACTOR * ack.messageSeq;
  wrap.status = ackSucceeded(ack) ? MessageStatus.Normal : MessageStatus.Fail;
  wrap.reasonCode = ack.reasonCode;
  return copyWrap(wrap);
}

export function failed<W extends ChatWrap>(wrap: W): W {
  wrap.status = MessageStatus.Fail;
  return copyWrap(wrap);
}

export function revoked<W extends ChatWrap>(wrap: W, revoker: string): W {
  wrap.remoteExtra.revoke = true;
  wrap.remoteExtra.revoker = revoker;
  return copyWrap(wrap);
}

export function withExtra<W extends ChatWrap>(wrap: W, extra: MessageExtra): W {
  wrap.message.remoteExtra = extra;
  wrap.resetParts();
  return copyWrap(wrap);
}

/** Replies quoting an edited message show its new content. */
export function editQuotes(shown: readonly ChatWrap[], extras: readonly MessageExtra[]): void {
  for (const extra of extras) {
    if (!extra.contentEdit) continue;
    for (const wrap of shown) {
      const reply = wrap.content.reply;
      if (reply && reply.messageID === extra.messageID) reply.content = extra.contentEdit;
    }
  }
}

export function withMedia<W extends ChatWrap>(wrap: W, event: ImageDoneEvent): W {
  const copy = copyWrap(wrap);
  copy.localPath = event.localPath;
  copy.thumbPath = event.thumbPath;
  copy.mediaStatus = "done";
  return copy;
}

/** The message an image arrival names, by id or (before the acknowledgement) client number. */
export function isImageOf(wrap: ChatWrap, event: ImageDoneEvent): boolean {
  return wrap.messageID === event.messageId || wrap.clientMsgNo === event.messageId;
}

export function isImage(wrap: ChatWrap): boolean {
  return wrap.contentType === MessageContentType.image;
}

/** The window without its typing row. */
export function withoutTyping<W extends ChatWrap>(origin: readonly W[]): W[] {
  return origin.filter((w) => w.contentType !== MessageContentTypeConst.typing);
}

/** A game message whose action is known and is a passing event (countdowns, drawing). */
export function isEphemeralGameMessage(message: Message): boolean {
  if (message.contentType !== MessageContentType.game) return false;
  const content = message.content;
  if (!(content instanceof MessageGame)) return false;
  const meta = lookupMeta(content.action);
  return !(meta instanceof Error) && meta.category === ActionCategory.EphemeralEvent;
}

/** Whether a live message of the channel joins the window: not call data, kept messages only. */
export function joinsWindow(message: Message): boolean {
  const type = message.contentType;
  if (type === MessageContentType.rtcData) return false;
  if (type === MessageContentType.game) return !isEphemeralGameMessage(message);
  return !message.header.noPersist;
}

/** Sends to a channel ask for read receipts when its information says `receipt` 1. */
export function receiptEnabledFor(info: ChannelInfo | undefined): boolean {
  return Number(info?.orgData.receipt ?? 0) === 1;
}

/** The acknowledgement as the view-model reads it: the server id as exact decimal text. */
export function toSendAck(ack: SendackPacket): SendAck {
  const id = ack.messageID as unknown;
  const text =
    typeof id === "object" && id !== null && "toFixed" in id
      ? (id as { toFixed(): string }).toFixed()
      : String(id);
  return {
    clientSeq: Number(ack.clientSeq) || 0,
    messageID: { toString: () => text },
    messageSeq: Number(ack.messageSeq) || 0,
    reasonCode: ack.reasonCode,
  };
}
