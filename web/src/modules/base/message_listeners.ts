// The base module's IM listeners besides the commands: every message (received or sent) feeds
// the image viewer's list, ends a typing indicator, refreshes channel data on member and channel
// notices and is offered to the notifications; a successful send of an image adds it to the
// viewer's list; the user's own channel information updates the sign-in record.

import { ChannelInfo } from "../../im/managers/channel_info";
import { Channel, ChannelTypePerson } from "../../im/model/channel";
import { MessageContentType } from "../../im/model/content_type";
import type { Message } from "../../im/model/message";
import { MediaMessageContent } from "../../im/model/message_content";
import { isAcknowledgedSend, sendStateOf } from "../../im/model/own_send";
import type { Logger } from "../../lib/log";

export interface ViewerEntry {
  url: string;
  width: number;
  height: number;
  channelId: string;
  messageSeq?: number;
}

export interface MessageListenerDeps {
  addViewerImage(entry: ViewerEntry): void;
  hasViewerImage(url: string, channelId: string): boolean;
  hasTyping(channel: Channel): boolean;
  removeTyping(channel: Channel): void;
  fetchChannelInfo(channel: Channel): void;
  syncMembers(channel: Channel): void;
  notify(message: Message): void;
  logger: Logger;
}

/** The remote address, width and height of an image message. */
function imageOf(message: Message): { url: string; width: number; height: number } | undefined {
  const content = message.content;
  if (content.contentType !== MessageContentType.image) return undefined;
  if (!(content instanceof MediaMessageContent) || !content.remoteUrl) return undefined;
  const sized = content as MediaMessageContent & { width?: number; height?: number };
  return { url: content.remoteUrl, width: sized.width ?? 0, height: sized.height ?? 0 };
}

export function onBaseMessage(message: Message, deps: MessageListenerDeps): void {
  const image = imageOf(message);
  if (image) {
    deps.addViewerImage({
      ...image,
      channelId: message.channel.channelID,
      messageSeq: message.messageSeq,
    });
  }
  if (deps.hasTyping(message.channel)) deps.removeTyping(message.channel);
  const type = message.contentType;
  if (type === MessageContentType.channelUpdate) deps.fetchChannelInfo(message.channel);
  else if (type === MessageContentType.addMembers || type === MessageContentType.removeMembers) {
    deps.syncMembers(message.channel);
  }
  deps.notify(message);
}

/**
 * The open conversation's last message when the acknowledgement of the send with `clientSeq`
 * names it: the signed-in user's own unconfirmed send of that channel. A message from the
 * service (or of another run) with the same client sequence is not it.
 */
export function acknowledgedLastMessage(
  clientSeq: number,
  open: Channel | undefined,
  last: Message | undefined,
  loginUID: string,
): Message | undefined {
  if (!open || !last) return undefined;
  const named = isAcknowledgedSend(sendStateOf(last, loginUID), last.channel, clientSeq, open);
  return named ? last : undefined;
}

export interface AckDeps {
  findMessageWithClientSeq(clientSeq: number): Message | undefined;
  hasViewerImage(url: string, channelId: string): boolean;
  addViewerImage(entry: ViewerEntry): void;
  logger: Logger;
}

export function onBaseSendAck(
  ack: { clientSeq: number; messageSeq: number; reasonCode: number },
  deps: AckDeps,
): void {
  if (ack.reasonCode !== 1) return;
  const message = deps.findMessageWithClientSeq(ack.clientSeq);
  if (!message) return;
  const image = imageOf(message);
  if (!image || deps.hasViewerImage(image.url, message.channel.channelID)) return;
  const entry = { ...image, channelId: message.channel.channelID, messageSeq: ack.messageSeq };
  deps.logger.info("图片上传完成，添加到列表:", entry);
  deps.addViewerImage(entry);
}

export interface SignInRecord {
  uid: string | undefined;
  name: string | undefined;
  shortNo: string;
  sex: number;
  save(): void;
}

/** The user's own person channel renames the sign-in record (and its number and sex). */
export function onOwnChannelInfo(info: ChannelInfo, record: SignInRecord): void {
  const channel = info.channel;
  if (channel.channelType !== ChannelTypePerson || !record.uid || channel.channelID !== record.uid)
    return;
  record.name = info.title;
  const org = info.orgData;
  if (org && Object.keys(org).length > 0) {
    const shortNo = org.short_no;
    if (typeof shortNo === "string") record.shortNo = shortNo;
    const sex = org.sex;
    if (typeof sex === "number") record.sex = sex;
  }
  record.save();
}
