// What the conversation view-model needs of a message wrap. The data layer's `MessageWrap`
// satisfies it; the view-model reads and sets only these fields.

import type { Message, MessageContent, MessageExtra, MessageHeader } from "../../im/model";
import type { MessageStatus } from "../../im/model/message_status";

export interface ChatWrap {
  readonly message: Message;
  readonly header: MessageHeader;
  readonly clientMsgNo: string;
  readonly clientSeq: number | undefined;
  readonly messageID: string;
  readonly messageSeq: number;
  readonly fromUID: string;
  readonly timestamp: number;
  readonly content: MessageContent;
  readonly contentType: number;
  readonly remoteExtra: MessageExtra;
  readonly isDeleted: boolean;
  /** The signed-in user wrote it. */
  readonly send: boolean;
  status: MessageStatus;
  reasonCode: number;
  order: number;
  localPath?: string | null;
  thumbPath?: string | null;
  mediaStatus?: string | null;
  preMessage?: ChatWrap | undefined;
  nextMessage?: ChatWrap | undefined;
  checked?: boolean;
  locateRemind?: boolean;
  /** Drops the cached text parts (after an edit). */
  resetParts(): void;
  /** Shows its text through `mask`; the message keeps the text as written. */
  maskText(mask: (text: string) => string): void;
}

/**
 * A shallow copy of a wrap: same prototype, same fields. Memoised rows compare wraps by
 * identity, so a changed wrap is replaced by its copy to reach its row.
 */
export function copyWrap<W extends object>(wrap: W): W {
  return Object.assign(Object.create(Object.getPrototypeOf(wrap) as object) as W, wrap);
}
