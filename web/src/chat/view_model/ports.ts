// What the conversation view-model works with: its slice of the IM client and the page's data
// services, each named by the part of it the view-model uses, so the page hands over its own
// objects and tests give fakes.

import type { ImPort } from "../../im/port";
import type { Channel } from "../../im/model/channel";
import type { Message } from "../../im/model/message";
import type { Subscriber } from "../../im/managers/channel_info";
import type { ImageEntry, ShowImages } from "../../core/show_images";
import type { Logger } from "../../lib/log";
import type { CacheService } from "../../services/cache/cache_service";
import type { ConversationProvider } from "../../services/datasource/conversation_provider";
import type { DownloadQueue } from "../../services/images/download_queue";
import type { SendQueue } from "../../services/sync/send_queue";
import type { SyncManager } from "../../services/sync/sync_manager";
import type { TypingManager } from "../../services/typing/typing_manager";
import type { ChatWrap } from "./chat_wrap";

export type ConversationIm = Pick<
  ImPort,
  | "send"
  | "addMessageListener"
  | "removeMessageListener"
  | "addMessageStatusListener"
  | "removeMessageStatusListener"
  | "addCMDListener"
  | "removeCMDListener"
  | "syncMessageExtras"
  | "findConversation"
  | "createEmptyConversation"
  | "setOpenConversation"
  | "notifyConversationListeners"
  | "addConversationListener"
  | "removeConversationListener"
  | "getChannelInfo"
  | "fetchChannelInfo"
  | "setChannleInfoForCache"
  | "notifyChannelInfoListeners"
  | "getSubscribes"
  | "syncSubscribes"
  | "setSubscribes"
  | "addSubscriberChangeListener"
  | "removeSubscriberChangeListener"
  | "addTaskListener"
  | "removeTaskListener"
  | "doneReminders"
>;

export interface MediaPaths {
  localPath: string | null;
  thumbPath: string | null;
  mediaStatus: string | null;
}

export interface SendAck {
  clientSeq: number;
  /** The server's id; its decimal text is taken. */
  messageID: { toString(): string };
  messageSeq: number;
  reasonCode: number;
}

/** An entry of the image viewer's list, with the image's size. */
export type ViewerImage = ImageEntry & { width: number; height: number };

export interface ImageDoneEvent {
  type: "image_done";
  conversationId: string;
  messageId: string;
  localPath: string;
  thumbPath: string;
}

export interface Timers {
  now(): number;
  setTimeout(fn: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
}

export interface ConversationVMDeps<W extends ChatWrap> {
  /** The wrap of a message; `media` are its paths read from the store with the first page. */
  wrap(message: Message, media?: MediaPaths): W;
  im: ConversationIm;
  /** Pages of the channel, and the server's delete, revoke, edit and unread mark. */
  provider: Pick<
    ConversationProvider,
    | "syncGetMessages"
    | "syncMessagesFirstLoad"
    | "deleteMessages"
    | "revokeMessage"
    | "editMessage"
    | "markConversationUnread"
  >;
  /** The local store; every failure here is ignored by the view-model. */
  store: Pick<CacheService, "deleteMessage" | "deleteMessagesByConversation" | "getMediaPaths">;
  /** The sync manager's event channel (`image_done`). */
  sync: Pick<SyncManager, "onEvent" | "notifyImageDone">;
  /** The image download queue. */
  downloads: Pick<DownloadQueue, "enqueue">;
  typing: Pick<
    TypingManager,
    "getFakeTypingMessage" | "addTypingListener" | "removeTypingListener"
  >;
  /** The image viewer's per-channel list. */
  images: Pick<ShowImages, "addImage" | "addImages" | "setChannelImages" | "deleteChannelImages">;
  /** The page's unconfirmed sends, which outlive the open conversation. */
  sendQueue: SendQueue<W>;
  /** One page of a group's members from the REST API. */
  subscribers(channel: Channel, params: { page: number; limit: number }): Promise<Subscriber[]>;
  /** Registers this conversation's handler of the `clearChannelMessages` endpoint; gives the removal. */
  onClearChannelMessages(handler: (channel: Channel) => void): () => void;
  /** The message-delete listeners: a message went away, `last` is the one now shown last. */
  notifyMessageDeleted(deleted: Message, last: Message | undefined): void;
  /** Marks channel information fresh in the request queue. */
  markChannelInfoFresh(channel: Channel): void;
  /** The absolute address of an image path (the common data source). */
  imageURL(path: string): string;
  /** The login token for downloads. */
  token(): string | null;
  /** Masks prohibited words. */
  filterText(text: string): string;
  pageSize: number;
  timers: Timers;
  logger: Logger;
}
