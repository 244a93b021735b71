// The payload of `onMessage` / `onGroupMessage`: what a local program learns of one message.

import { Channel, ChannelTypeGroup, ChannelTypePerson } from "../im/model/channel";
import { MessageContentType } from "../im/model/content_type";
import { MessageText } from "../im/model/contents/basic";
import type { Message } from "../im/model/message";
import { MediaMessageContent } from "../im/model/message_content";
import { displayNameOf, type ChannelInfoLookup } from "../data/channel_lookup";
import type { MessagePayload } from "./records";

/** The text of a message: a text's own text; for other types their `content`, else a marker. */
export function messageText(message: Message): string {
  const content = message.content;
  const type = content.contentType;
  if (type === MessageContentType.text) {
    if (content instanceof MessageText) return content.content;
    const text = content.contentObj?.content;
    return typeof text === "string" ? text : "";
  }
  const text = content.contentObj?.content;
  if (typeof text === "string" && text.trim() !== "") return text;
  return `[contentType:${type}]`;
}

function msgTypeOf(type: number): string {
  if (type === MessageContentType.text) return "text";
  if (type === MessageContentType.image) return "image";
  return `contentType:${type}`;
}

function imageUrlOf(message: Message): string {
  const content = message.content;
  const objUrl = content.contentObj?.url;
  const fromObj = typeof objUrl === "string" ? objUrl : "";
  if (content instanceof MediaMessageContent) return content.remoteUrl || content.url || fromObj;
  return fromObj;
}

export function buildMessagePayload(
  message: Message,
  selfUid: string,
  channelInfo: ChannelInfoLookup,
): MessagePayload {
  const type = message.content.contentType;
  const payload: MessagePayload = {
    clientMsgNo: message.clientMsgNo,
    timestamp: message.timestamp,
    content: messageText(message),
    msgType: msgTypeOf(type),
    targetType: message.channel.channelType === ChannelTypeGroup ? "group" : "user",
    targetId: message.channel.channelID,
    fromUid: message.fromUID,
    isSelf: selfUid !== "" && message.fromUID === selfUid,
  };
  if (message.messageID) payload.messageId = message.messageID;
  if (message.messageSeq) payload.messageSeq = message.messageSeq;
  if (type === MessageContentType.image) payload.imageUrl = imageUrlOf(message);
  const senderName = displayNameOf(channelInfo(new Channel(message.fromUID, ChannelTypePerson)));
  if (senderName !== undefined) payload.senderName = senderName;
  return payload;
}
