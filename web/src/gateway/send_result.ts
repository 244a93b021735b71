// The result of a gateway send: the new message as the chat manager gave it, before the server
// has acknowledged it.

import type { Channel } from "../im/model/channel";
import type { MessageContent } from "../im/model/message_content";
import type { Message } from "../im/model/message";
import type { SendMessageResult, TargetType } from "./records";

/** Sends through the IM chat manager; gives the new message at once. */
export type MessageSender = (content: MessageContent, channel: Channel) => Promise<Message>;

export function sendResult(
  requestId: string,
  targetType: TargetType,
  targetId: string,
  targetTitle: string | undefined,
  message: Message,
): SendMessageResult {
  const result: SendMessageResult = { requestId, targetType, targetId };
  if (targetTitle !== undefined) result.targetTitle = targetTitle;
  result.clientMsgNo = message.clientMsgNo;
  if (message.messageID) result.messageId = message.messageID;
  if (message.messageSeq) result.messageSeq = message.messageSeq;
  result.timestamp = message.timestamp;
  return result;
}
