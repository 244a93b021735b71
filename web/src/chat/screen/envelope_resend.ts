// Whether a failed red-envelope card may be sent again: one envelope is one card in its
// conversation. Once another card of the same envelope from the user has been taken by the
// service (posted again from the send dialog, say), the failed one is only a stale copy; while
// another is still on its way, a resend would race it. A member's card carrying the same id is
// no post of the user's.

import { MessageRedPacket } from "../../im/model/contents/basic";
import { MessageStatus } from "../../im/model/message_status";
import type { ChatWrap } from "../view_model/chat_wrap";

/** Said when a failed card is resent after the envelope's card went out. */
export const ENVELOPE_POSTED = "这个红包已经发到本会话，不再重复发送";
/** Said when a failed card is resent while another card of the envelope is on its way. */
export const ENVELOPE_SENDING = "这个红包的消息正在发出";

export type OtherCard = "posted" | "sending" | undefined;

/**
 * What became of the envelope of the failed card `failed` among the conversation's messages
 * (the loaded window and the sends not yet answered): undefined when it is no red-envelope card
 * or no other card of the user's carries its envelope.
 */
export function otherCardOf(
  failed: ChatWrap,
  messages: Iterable<ChatWrap>,
  selfUid: string,
): OtherCard {
  const content = failed.content;
  if (!(content instanceof MessageRedPacket) || !content.redpacketNo || !selfUid) return undefined;
  let found: OtherCard;
  for (const w of messages) {
    if (w.clientMsgNo === failed.clientMsgNo || w.fromUID !== selfUid || w.isDeleted) continue;
    const other = w.content;
    if (!(other instanceof MessageRedPacket) || other.redpacketNo !== content.redpacketNo) continue;
    if (w.messageSeq > 0) return "posted";
    if (w.status !== MessageStatus.Fail) found = "sending";
  }
  return found;
}
