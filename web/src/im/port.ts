// The IM client as the rest of the page uses it: the link and its status, the content
// registry, sending and the message, acknowledgement and command listeners, the channel
// information and member caches, the conversation list, tasks and reminders. The page gives
// the client singleton's (`page_port.ts`); tests give `testing/fake_port.ts`. A consumer that
// needs less names its slice with `Pick<ImPort, …>`.

import type { ConnectStatus } from "./connection/connect_status";
import type { ChannelInfo, Subscriber } from "./managers/channel_info";
import type { Conversation, ConversationAction } from "./managers/conversation";
import type { ConversationRequest } from "./managers/conversation_watch";
import type { Channel } from "./model/channel";
import type { Message, MessageExtra } from "./model/message";
import type { MessageContent } from "./model/message_content";
import type { SendackPacket } from "./proto/packets";
import type { Setting } from "./proto/setting";
import type { Result } from "../lib/result";

export type MessageListener = (message: Message) => void;
export type MessageStatusListener = (ack: SendackPacket) => void;
export type ChannelInfoListener = (info: ChannelInfo) => void;
export type ConversationListener = (conversation: Conversation, action: ConversationAction) => void;
export type StatusListener = (status: ConnectStatus, reasonCode: number) => void;
export type TaskListener = (task: { id: string; status: number }) => void;

export interface ImPort {
  // ---- the link
  /** The signed-in user the client is configured with (empty when none). */
  loginUID(): string;
  connect(uid: string, token: string): void;
  disconnect(): void;
  /** Asked before each connect; undefined means no address yet. */
  setAddressSource(source: () => Promise<string | undefined>): void;
  /** The device id that client message numbers carry. */
  setDeviceId(id: string): void;
  status(): ConnectStatus;
  /** Calls `listener` on every status change; gives the function that stops it. */
  onStatus(listener: StatusListener): () => void;

  // ---- messages
  /** A fresh content object for a content type. */
  getMessageContent(type: number): MessageContent;
  send(content: MessageContent, channel: Channel, setting?: Setting): Promise<Message>;
  addMessageListener(listener: MessageListener): void;
  removeMessageListener(listener: MessageListener): void;
  addMessageStatusListener(listener: MessageStatusListener): void;
  removeMessageStatusListener(listener: MessageStatusListener): void;
  /** Command messages, which never reach the message listeners. */
  addCMDListener(listener: MessageListener): void;
  removeCMDListener(listener: MessageListener): void;
  /** The extras of the channel's messages above `extraVersion`. */
  syncMessageExtras(channel: Channel, extraVersion: number): Promise<Result<MessageExtra[]>>;

  // ---- channels and members
  getChannelInfo(channel: Channel): ChannelInfo | undefined;
  fetchChannelInfo(channel: Channel): Promise<Result<unknown>>;
  setChannleInfoForCache(info: ChannelInfo): void;
  notifyChannelInfoListeners(info: ChannelInfo): void;
  addChannelInfoListener(listener: ChannelInfoListener): void;
  removeChannelInfoListener(listener: ChannelInfoListener): void;
  getSubscribes(channel: Channel): Subscriber[];
  /** The channel manager synchronises the members itself. */
  syncSubscribes(channel: Channel): Promise<Result<unknown>>;
  /** Puts members into the cache and announces the change. */
  setSubscribes(channel: Channel, members: Subscriber[]): void;
  addSubscriberChangeListener(listener: (channel: Channel) => void): void;
  removeSubscriberChangeListener(listener: (channel: Channel) => void): void;

  // ---- conversations
  /** The conversation manager's live list. */
  conversations(): Conversation[];
  findConversation(channel: Channel): Conversation | undefined;
  createEmptyConversation(channel: Channel): Conversation;
  removeConversation(channel: Channel): void;
  /**
   * Merges a later answer for the list (`request`, asked for now) into it, keeping what the
   * list hears while the answer is on its way; conversations only the answer has are added and
   * announced as added. `request` is given what it may ask of the list meanwhile.
   */
  mergeConversations(
    request: (request: ConversationRequest) => Promise<Conversation[]>,
  ): Promise<Result<void>>;
  /** The conversation manager's synchronisation (store first, then the server). */
  syncConversations(): Promise<Result<Conversation[]>>;
  /** The conversation shown now (its messages count as read), or none. */
  setOpenConversation(conversation: Conversation | undefined): void;
  notifyConversationListeners(conversation: Conversation, action: ConversationAction): void;
  addConversationListener(listener: ConversationListener): void;
  removeConversationListener(listener: ConversationListener): void;
  /** Listens for the conversations a service list dropped (gone elsewhere); gives the removal. */
  onConversationsDropped(listener: (channels: Channel[]) => void): () => void;

  // ---- tasks and reminders
  /** Tasks report their status (3 is a failure) under their `clientMsgNo`. */
  addTaskListener(listener: TaskListener): void;
  removeTaskListener(listener: TaskListener): void;
  /** Reports reminders done, by id. */
  doneReminders(ids: number[]): Promise<Result<void>>;
}

/** The channel-information cache. */
export type ChannelInfoCache = Pick<ImPort, "getChannelInfo" | "setChannleInfoForCache">;

/** The content registry. */
export type ContentRegistry = Pick<ImPort, "getMessageContent">;
