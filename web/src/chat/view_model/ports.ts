// The services the conversation view-model talks to, each as narrow as the view-model uses
// it. The data layer (pages, store, sync events, image queue), the IM client (chat and
// conversation managers) and the application core (image viewer list) satisfy them.

import type { PullMode } from "../../im/chat/sync_options";
import type { Channel } from "../../im/model/channel";
import type { Message, MessageExtra } from "../../im/model/message";
import type { MessageContent } from "../../im/model/message_content";
import type { Setting } from "../../im/proto/setting";
import type { ChannelInfo, Subscriber } from "../../im/managers/channel_info";
import type { Conversation } from "../../im/managers/conversation";
import type { Logger } from "../../lib/log";
import type { SendQueue } from "../../services/sync/send_queue";
import type { ChatWrap } from "./chat_wrap";

export interface PageRequest {
  startMessageSeq: number;
  limit: number;
  pullMode: PullMode;
}

/** Pages of a channel's messages. */
export interface MessagePageSource {
  /** A page straight from the server; rejects on failure. */
  syncGetMessages(channel: Channel, request: PageRequest): Promise<Message[]>;
  /**
   * The newest page, from the store first; the newer messages that the background catch-up
   * finds afterwards are handed to `onNewer`.
   */
  syncMessagesFirstLoad(
    channel: Channel,
    limit: number,
    onNewer: (messages: Message[], channel: Channel) => void,
  ): Promise<Message[]>;
}

export interface MediaPaths {
  localPath: string | null;
  thumbPath: string | null;
  mediaStatus: string | null;
}

/** The local message store; every failure here is ignored by the view-model. */
export interface MessageStore {
  persistMessage(message: Message): Promise<void>;
  deleteMessage(messageID: string, clientMsgNo: string): Promise<void>;
  deleteMessagesByConversation(channel: Channel): Promise<void>;
  getMediaPaths(messageIDs: string[]): Promise<Map<string, MediaPaths>>;
}

export interface SendAck {
  clientSeq: number;
  /** The server's id; its decimal text is taken. */
  messageID: { toString(): string };
  messageSeq: number;
  reasonCode: number;
}

/** The IM chat manager. */
export interface ChatPort {
  send(content: MessageContent, channel: Channel, setting: Setting): Promise<Message>;
  addMessageListener(listener: (message: Message) => void): void;
  removeMessageListener(listener: (message: Message) => void): void;
  addMessageStatusListener(listener: (ack: SendAck) => void): void;
  removeMessageStatusListener(listener: (ack: SendAck) => void): void;
  addCMDListener(listener: (message: Message) => void): void;
  removeCMDListener(listener: (message: Message) => void): void;
  /** The extras of the channel's messages above `extraVersion`. */
  syncMessageExtras(channel: Channel, extraVersion: number): Promise<MessageExtra[]>;
}

/** The IM conversation manager (and the server's unread mark). */
export interface ConversationPort {
  findConversation(channel: Channel): Conversation | undefined;
  createEmptyConversation(channel: Channel): Conversation;
  setOpenConversation(conversation: Conversation | undefined): void;
  /** Tells the conversation listeners of an update. */
  notifyUpdate(conversation: Conversation): void;
  addConversationListener(listener: (conversation: Conversation, action: number) => void): void;
  removeConversationListener(listener: (conversation: Conversation, action: number) => void): void;
  markConversationUnread(channel: Channel, unread: number): Promise<void>;
}

/** Server-side operations of the conversation provider. */
export interface MessageActions {
  deleteMessages(messages: Message[]): Promise<void>;
  revokeMessage(message: Message): Promise<void>;
  editMessage(
    messageID: string,
    messageSeq: number,
    channelID: string,
    channelType: number,
    content: string,
  ): Promise<void>;
}

export interface ViewerImage {
  url: string;
  width: number;
  height: number;
  channelId: string;
  messageSeq?: number;
  clientMsgNo?: string;
}

/** The image viewer's per-channel list. */
export interface ImageViewerList {
  addImage(entry: ViewerImage): void;
  addImages(list: ViewerImage[], channelId: string): void;
  setChannelImages(channelId: string, list: ViewerImage[]): void;
  deleteChannelImages(channelId: string, messageSeq: number): void;
}

export interface ThumbJob {
  messageId: string;
  url: string;
  currentLocalPath: string | null;
  priority: boolean;
  onDone: (paths: { localPath: string; thumbPath: string }) => void;
}

/** The image download queue (the login token and the absolute address are its business). */
export interface ImageDownloads {
  enqueue(job: ThumbJob): void;
  /** A message's media arrived: the sync manager tells its subscribers (`image_done`). */
  notifyImageDone(
    conversationId: string,
    messageId: string,
    localPath: string,
    thumbPath: string,
  ): void;
}

export interface ImageDoneEvent {
  type: "image_done";
  conversationId: string;
  messageId: string;
  localPath: string;
  thumbPath: string;
}

/** The sync manager's event channel; gives the unsubscribe. */
export interface SyncEvents {
  subscribe(listener: (event: ImageDoneEvent | { type: string }) => void): () => void;
}

/** The typing indicator. */
export interface TypingPort {
  getFakeTypingMessage(channel: Channel): Message | undefined;
  addTypingListener(listener: (channel: Channel, typing: boolean) => void): void;
  removeTypingListener(listener: (channel: Channel, typing: boolean) => void): void;
}

/** The IM task manager: tasks report their status (3 is a failure) under their `clientMsgNo`. */
export interface TaskPort {
  addListener(listener: (task: { id: string; status: number }) => void): void;
  removeListener(listener: (task: { id: string; status: number }) => void): void;
}

/** Members and channel information (the IM channel manager, REST members, the info queue). */
export interface MemberPort {
  getChannelInfo(channel: Channel): ChannelInfo | undefined;
  fetchChannelInfo(channel: Channel): Promise<unknown>;
  getSubscribes(channel: Channel): Subscriber[];
  /** The channel manager synchronises the members itself. */
  syncSubscribes(channel: Channel): Promise<unknown>;
  /** One page of a group's members from the REST API. */
  fetchSubscribers(channel: Channel, page: number, limit: number): Promise<Subscriber[]>;
  /** Puts members into the channel manager's cache and announces the change. */
  setSubscribersCache(channel: Channel, members: Subscriber[]): void;
  addSubscriberChangeListener(listener: (channel: Channel) => void): void;
  removeSubscriberChangeListener(listener: (channel: Channel) => void): void;
  /** Caches channel information, tells its listeners and marks it fresh in the request queue. */
  putChannelInfo(info: ChannelInfo): void;
  avatarURL(uid: string): string;
}

export interface Timers {
  now(): number;
  setTimeout(fn: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
}

export interface ConversationVMDeps<W extends ChatWrap> {
  wrap(message: Message): W;
  /** The page's unconfirmed sends, which outlive the open conversation. */
  sendQueue: SendQueue<W>;
  pages: MessagePageSource;
  store: MessageStore;
  chat: ChatPort;
  conversations: ConversationPort;
  actions: MessageActions;
  images: ImageViewerList;
  downloads: ImageDownloads;
  syncEvents: SyncEvents;
  typing: TypingPort;
  tasks: TaskPort;
  members: MemberPort;
  /** Reports reminders done, by id (the reminder manager). */
  reportDoneReminders(ids: number[]): void;
  /** Registers this conversation's handler of the `clearChannelMessages` endpoint; gives the removal. */
  onClearChannelMessages(handler: (channel: Channel) => void): () => void;
  /** Masks prohibited words. */
  filterText(text: string): string;
  /** Whether sends to the channel ask for read receipts (its `orgData.receipt` is 1). */
  receiptEnabled(channel: Channel): boolean;
  /** The message-delete listeners: a message went away, `last` is the one now shown last. */
  notifyMessageDeleted(deleted: Message, last: Message | undefined): void;
  /** The absolute address of an image path (the common data source). */
  imageURL(path: string): string;
  /** Whether a game message's action is an ephemeral event (not kept). */
  isEphemeralGameMessage(message: Message): boolean;
  pageSize: number;
  timers: Timers;
  logger: Logger;
}
