// What the data layer uses of the live IM client: the channel-information cache, the content
// registry, the chat manager's listeners and the conversation list. The client's managers give
// all of it; tests give a small fake.

import type { SendackPacket } from "../im/proto/packets";
import type { ChannelInfo } from "../im/managers/channel_info";
import type { Conversation, ConversationAction } from "../im/managers/conversation";
import type { Channel } from "../im/model/channel";
import type { Message } from "../im/model/message";
import type { MessageContent } from "../im/model/message_content";

export type MessageListener = (message: Message) => void;
export type MessageStatusListener = (ack: SendackPacket) => void;
export type ChannelInfoListener = (info: ChannelInfo) => void;

/** The channel-information cache of the IM client. */
export interface ChannelInfoCache {
  getChannelInfo(channel: Channel): ChannelInfo | undefined;
  setChannleInfoForCache(info: ChannelInfo): void;
}

/** The content registry: a fresh content object for a content type. */
export interface ContentRegistry {
  getMessageContent(type: number): MessageContent;
}

export interface ImPort extends ChannelInfoCache, ContentRegistry {
  /** The signed-in user the IM client is configured with (empty when none). */
  loginUID(): string;
  notifyChannelInfoListeners(info: ChannelInfo): void;
  addChannelInfoListener(listener: ChannelInfoListener): void;
  removeChannelInfoListener(listener: ChannelInfoListener): void;

  addMessageListener(listener: MessageListener): void;
  removeMessageListener(listener: MessageListener): void;
  addMessageStatusListener(listener: MessageStatusListener): void;
  removeMessageStatusListener(listener: MessageStatusListener): void;
  /** Command messages, which never reach the message listeners. */
  addCMDListener(listener: MessageListener): void;
  removeCMDListener(listener: MessageListener): void;

  /** The conversation manager's live list. */
  conversations(): Conversation[];
  findConversation(channel: Channel): Conversation | undefined;
  removeConversation(channel: Channel): void;
  /** Adds a conversation that only the server knew and announces it as added. */
  addConversation(conversation: Conversation): void;
  notifyConversationListeners(conversation: Conversation, action: ConversationAction): void;
}
