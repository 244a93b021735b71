// The conversation view-model's services, made from the page's own: the IM client's chat,
// conversation, channel, reminder and task managers, the data layer's conversation provider,
// store, sync manager and member pages, the image download queue, the typing indicator, the
// prohibited-word filter and the application core's image viewer list and delete listeners.
//
// `buildConversationVMDeps` takes the services as narrow values so that the adapting is tested
// on fakes; `pageConversationVMDeps` hands it the page's singletons.

import type { SyncMessageOptions } from "../../im/chat/sync_options";
import { Channel } from "../../im/model/channel";
import type { ChannelInfo, Subscriber } from "../../im/managers/channel_info";
import {
  ConversationAction,
  type Conversation,
  type ConversationAction as Action,
} from "../../im/managers/conversation";
import { MessageContentType } from "../../im/model/content_type";
import { MessageGame } from "../../im/model/contents/basic";
import type { Message, MessageExtra } from "../../im/model/message";
import type { MessageContent } from "../../im/model/message_content";
import type { Setting } from "../../im/proto/setting";
import { ActionCategory, lookupMeta } from "../../im/game/game_actions";
import { MessageWrap, type MediaRecord } from "../../data/message_wrap";
import type { Logger } from "../../lib/log";
import type { SendQueue } from "../../services/sync/send_queue";
import type { Result } from "../../lib/result";
import type {
  ViewerImage,
  ConversationVMDeps,
  SendAck,
  MediaPaths,
  Timers,
} from "../view_model/ports";
import { conversationIdOf } from "../view_model/conversation_vm";

/** What the adapter needs of a send acknowledgement packet. */
export interface AckPacket {
  clientSeq: number;
  messageID: { toFixed(): string } | { toString(): string };
  messageSeq: number;
  reasonCode: number;
}

export interface ChatManagerLike {
  send(content: MessageContent, channel: Channel, setting: Setting): Promise<Message>;
  addMessageListener(l: (m: Message) => void): void;
  removeMessageListener(l: (m: Message) => void): void;
  addMessageStatusListener(l: (ack: AckPacket) => void): void;
  removeMessageStatusListener(l: (ack: AckPacket) => void): void;
  addCMDListener(l: (m: Message) => void): void;
  removeCMDListener(l: (m: Message) => void): void;
  syncMessageExtras(channel: Channel, extraVersion: number): Promise<Result<MessageExtra[]>>;
}

export interface ConversationManagerLike {
  openConversation: Conversation | undefined;
  findConversation(channel: Channel): Conversation | undefined;
  createEmptyConversation(channel: Channel): Conversation;
  addConversationListener(l: (c: Conversation, action: Action) => void): void;
  removeConversationListener(l: (c: Conversation, action: Action) => void): void;
  notifyConversationListeners(c: Conversation, action: Action): void;
}

export interface ChannelManagerLike {
  getChannelInfo(channel: Channel): ChannelInfo | undefined;
  fetchChannelInfo(channel: Channel): Promise<Result<unknown>>;
  setChannleInfoForCache(info: ChannelInfo): void;
  notifyListeners(info: ChannelInfo): void;
  getSubscribes(channel: Channel): Subscriber[];
  syncSubscribes(channel: Channel): Promise<Result<unknown>>;
  addSubscriberChangeListener(l: (channel: Channel) => void): void;
  removeSubscriberChangeListener(l: (channel: Channel) => void): void;
  /** Puts members into the cache (the `setSubscribes` of the manager) and announces them. */
  setSubscribersCache(channel: Channel, members: Subscriber[]): void;
}

export interface TaskManagerLike {
  addListener(l: (task: { id: string; status: number }) => void): void;
  removeListener(l: (task: { id: string; status: number }) => void): void;
}

export interface VMSources {
  sendQueue: SendQueue<MessageWrap>;
  chat: ChatManagerLike;
  conversations: ConversationManagerLike;
  channels: ChannelManagerLike;
  tasks: TaskManagerLike;
  reminders: { done(ids: number[]): Promise<unknown> };
  /** The data layer's conversation provider. */
  provider: {
    syncGetMessages(channel: Channel, options: Partial<SyncMessageOptions>): Promise<Message[]>;
    syncMessagesFirstLoad(
      channel: Channel,
      options: Partial<SyncMessageOptions>,
      onNewer?: (messages: Message[]) => void,
    ): Promise<{ messages: Message[] }>;
    deleteMessages(messages: readonly Message[]): Promise<void>;
    revokeMessage(message: Message): Promise<void>;
    editMessage(
      messageId: string,
      messageSeq: number,
      channelId: string,
      channelType: number,
      content: string,
    ): Promise<void>;
    markConversationUnread(channel: Channel, unread: number): Promise<void>;
  };
  /** The group member pages of the REST API. */
  subscribers(channel: Channel, params: Record<string, unknown>): Promise<Subscriber[]>;
  store: {
    deleteMessage(id: string, clientMsgNo: string): Promise<void>;
    deleteMessagesByConversation(conversationId: string): Promise<void>;
    getMediaPaths(ids: string[]): Promise<Map<string, MediaPaths>>;
  };
  sync: {
    persistMessage(message: Message): Promise<void>;
    onEvent(listener: (event: { type: string }) => void): () => void;
    notifyImageDone(id: string, messageId: string, localPath: string, thumbPath: string): void;
  };
  downloads: {
    enqueue(job: {
      messageId: string;
      url: string;
      currentLocalPath?: string | null;
      token?: string | null;
      priority?: boolean;
      onDone?: (paths: { local_path: string; thumb_path: string }) => void;
    }): void;
  };
  typing: ConversationVMDeps<MessageWrap>["typing"];
  images: {
    addImage(entry: ViewerImage): void;
    addImages(list: ViewerImage[], channelId: string): void;
    setChannelImages(channelId: string, list: ViewerImage[]): void;
    deleteChannelImages(channelId: string, messageSeq: number): void;
  };
  /** Registers an endpoint method by id (the application core's endpoint manager). */
  setEndpoint(sid: string, handler: (param: unknown) => unknown): () => void;
  notifyMessageDeleted(deleted: Message, last: Message | undefined): void;
  markChannelInfoFresh(channel: Channel): void;
  avatarUser(uid: string): string;
  imageURL(path: string): string;
  token(): string | null;
  filterText(text: string): string;
  pageSize: number;
  timers: Timers;
  logger: Logger;
}

/** The endpoint through which "清空聊天记录" reaches the open conversation. */
export const CLEAR_CHANNEL_MESSAGES = "clearChannelMessages";

function unwrap<T>(result: Result<T>): T {
  if (!result.ok) throw new Error(result.error);
  return result.value;
}

function decimalText(id: AckPacket["messageID"]): string {
  return typeof id === "object" && "toFixed" in id ? id.toFixed() : String(id);
}

/** The acknowledgement as the view-model reads it: the server id as exact decimal text. */
export function toSendAck(ack: AckPacket): SendAck {
  const text = decimalText(ack.messageID);
  return {
    clientSeq: Number(ack.clientSeq) || 0,
    messageID: { toString: () => text },
    messageSeq: Number(ack.messageSeq) || 0,
    reasonCode: ack.reasonCode,
  };
}

/** A game message whose action is known and is a passing event (countdowns, drawing). */
export function isEphemeralGameMessage(message: Message): boolean {
  if (message.contentType !== MessageContentType.game) return false;
  const content = message.content;
  if (!(content instanceof MessageGame)) return false;
  const meta = lookupMeta(content.action);
  return !(meta instanceof Error) && meta.category === ActionCategory.EphemeralEvent;
}

/** Sends to a channel ask for read receipts when its information says `receipt` 1. */
export function receiptEnabledFor(info: ChannelInfo | undefined): boolean {
  return Number(info?.orgData.receipt ?? 0) === 1;
}

/**
 * The view-model's services over the page's. Media paths read with the first page from the
 * store are remembered per message, so that its wrap shows the local file at once.
 */
export function buildConversationVMDeps(s: VMSources): ConversationVMDeps<MessageWrap> {
  const media = new WeakMap<Message, MediaRecord>();
  const ackRelays = new Map<(ack: SendAck) => void, (ack: AckPacket) => void>();

  const rememberMedia = async (messages: Message[]): Promise<void> => {
    const images = messages.filter(
      (m) => m.contentType === MessageContentType.image && m.messageID,
    );
    if (images.length === 0) return;
    try {
      const paths = await s.store.getMediaPaths(images.map((m) => m.messageID));
      for (const m of images) {
        const p = paths.get(m.messageID);
        if (p)
          media.set(m, {
            local_path: p.localPath,
            thumb_path: p.thumbPath,
            media_status: p.mediaStatus,
          });
      }
    } catch (error) {
      s.logger.warn("[ConversationVM] 读取图片本地路径失败", error);
    }
  };

  return {
    wrap: (message) => new MessageWrap(message, media.get(message)),
    sendQueue: s.sendQueue,
    pages: {
      syncGetMessages: (channel, request) =>
        s.provider.syncGetMessages(channel, {
          startMessageSeq: request.startMessageSeq,
          limit: request.limit,
          pullMode: request.pullMode,
        }),
      syncMessagesFirstLoad: async (channel, limit, onNewer) => {
        const first = await s.provider.syncMessagesFirstLoad(channel, { limit }, (messages) =>
          onNewer(messages, channel),
        );
        await rememberMedia(first.messages);
        return first.messages;
      },
    },
    store: {
      persistMessage: (m) => s.sync.persistMessage(m),
      deleteMessage: (id, no) => s.store.deleteMessage(id, no),
      deleteMessagesByConversation: (channel) =>
        s.store.deleteMessagesByConversation(conversationIdOf(channel)),
      getMediaPaths: (ids) => s.store.getMediaPaths(ids),
    },
    chat: {
      send: (content, channel, setting) => s.chat.send(content, channel, setting),
      addMessageListener: (l) => s.chat.addMessageListener(l),
      removeMessageListener: (l) => s.chat.removeMessageListener(l),
      addMessageStatusListener: (l) => {
        const relay = (ack: AckPacket) => l(toSendAck(ack));
        ackRelays.set(l, relay);
        s.chat.addMessageStatusListener(relay);
      },
      removeMessageStatusListener: (l) => {
        const relay = ackRelays.get(l);
        if (!relay) return;
        ackRelays.delete(l);
        s.chat.removeMessageStatusListener(relay);
      },
      addCMDListener: (l) => s.chat.addCMDListener(l),
      removeCMDListener: (l) => s.chat.removeCMDListener(l),
      syncMessageExtras: async (channel, version) =>
        unwrap(await s.chat.syncMessageExtras(channel, version)),
    },
    conversations: {
      findConversation: (channel) => s.conversations.findConversation(channel),
      createEmptyConversation: (channel) => s.conversations.createEmptyConversation(channel),
      setOpenConversation: (conversation) => {
        s.conversations.openConversation = conversation;
      },
      notifyUpdate: (conversation) =>
        s.conversations.notifyConversationListeners(conversation, ConversationAction.update),
      addConversationListener: (l) => s.conversations.addConversationListener(l),
      removeConversationListener: (l) => s.conversations.removeConversationListener(l),
      markConversationUnread: (channel, unread) =>
        s.provider.markConversationUnread(channel, unread),
    },
    actions: {
      deleteMessages: (messages) => s.provider.deleteMessages(messages),
      revokeMessage: (message) => s.provider.revokeMessage(message),
      editMessage: (id, seq, channelID, channelType, content) =>
        s.provider.editMessage(id, seq, channelID, channelType, content),
    },
    images: s.images,
    downloads: {
      enqueue: (job) =>
        s.downloads.enqueue({
          messageId: job.messageId,
          url: job.url,
          currentLocalPath: job.currentLocalPath,
          token: s.token(),
          priority: job.priority,
          onDone: (paths) =>
            job.onDone({ localPath: paths.local_path, thumbPath: paths.thumb_path }),
        }),
      notifyImageDone: (conversationId, messageId, localPath, thumbPath) =>
        s.sync.notifyImageDone(conversationId, messageId, localPath, thumbPath),
    },
    syncEvents: { subscribe: (listener) => s.sync.onEvent(listener) },
    typing: s.typing,
    tasks: s.tasks,
    members: {
      getChannelInfo: (channel) => s.channels.getChannelInfo(channel),
      fetchChannelInfo: async (channel) => unwrap(await s.channels.fetchChannelInfo(channel)),
      getSubscribes: (channel) => s.channels.getSubscribes(channel),
      syncSubscribes: async (channel) => unwrap(await s.channels.syncSubscribes(channel)),
      fetchSubscribers: (channel, page, limit) => s.subscribers(channel, { page, limit }),
      setSubscribersCache: (channel, members) => s.channels.setSubscribersCache(channel, members),
      addSubscriberChangeListener: (l) => s.channels.addSubscriberChangeListener(l),
      removeSubscriberChangeListener: (l) => s.channels.removeSubscriberChangeListener(l),
      putChannelInfo: (info) => {
        s.channels.setChannleInfoForCache(info);
        s.channels.notifyListeners(info);
        s.markChannelInfoFresh(info.channel);
      },
      avatarURL: (uid) => s.avatarUser(uid),
    },
    reportDoneReminders: (ids) => {
      s.reminders.done(ids).catch((error: unknown) => s.logger.warn("提醒项完成上报失败", error));
    },
    onClearChannelMessages: (handler) =>
      s.setEndpoint(CLEAR_CHANNEL_MESSAGES, (param) => {
        const channel = channelOfParam(param);
        if (channel) handler(channel);
        return undefined;
      }),
    filterText: (text) => s.filterText(text),
    receiptEnabled: (channel) => receiptEnabledFor(s.channels.getChannelInfo(channel)),
    notifyMessageDeleted: (deleted, last) => s.notifyMessageDeleted(deleted, last),
    imageURL: (path) => s.imageURL(path),
    isEphemeralGameMessage,
    pageSize: s.pageSize,
    timers: s.timers,
    logger: s.logger,
  };
}

/** The channel of an endpoint call: a `Channel`, or `{channel}` / `{channelID, channelType}`. */
export function channelOfParam(param: unknown): Channel | undefined {
  if (param instanceof Channel) return param;
  if (typeof param !== "object" || param === null) return undefined;
  const record = param as { channel?: unknown; channelID?: unknown; channelType?: unknown };
  if (record.channel !== undefined) return channelOfParam(record.channel);
  if (typeof record.channelID === "string" && typeof record.channelType === "number")
    return new Channel(record.channelID, record.channelType);
  return undefined;
}
