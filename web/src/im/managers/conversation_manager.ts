// The recent-conversation list and its unread counts. It hears every message the chat manager
// reports, sent or received (commands never reach it), before any listener of the application.
// A message counts as unread when it is not the user's own, has `reddot` set and its
// conversation is not the one on screen, and only the first time its id arrives (a RECV the
// server delivers again counts once). A message older than the conversation's last one (a late
// RECV) counts but leaves the last message, the time and so the place in the list as they are.

import type { Logger } from "../../lib/log";
import { fail, ok, type Result } from "../../lib/result";
import type { Provider } from "../config";
import { ListenerList } from "../listener_list";
import type { Channel } from "../model/channel";
import type { Message } from "../model/message";
import {
  Conversation,
  ConversationAction,
  type ConversationContext,
  type ConversationExtra,
} from "./conversation";

export type ConversationListener = (conversation: Conversation, action: ConversationAction) => void;

/**
 * How many ids of counted messages each channel remembers. A RECV comes again when its RECVACK
 * was lost, which is soon after and among the newest; the oldest ids are forgotten past this.
 */
const COUNTED_IDS_KEPT = 500;

/** Whether `message` is older than `last`: by sequence number when both have one, else by time. */
function isOlderMessage(message: Message, last: Message | undefined): boolean {
  if (!last) return false;
  if (message.messageSeq > 0 && last.messageSeq > 0) return message.messageSeq < last.messageSeq;
  return message.timestamp < last.timestamp;
}

export class ConversationManager {
  conversations: Conversation[] = [];
  /** The conversation on screen, set and cleared by the conversation screen. */
  openConversation: Conversation | undefined;
  /** The highest extra version known. */
  extraVersion = 0;
  /** Run after each successful sync (the client starts a reminder sync there). */
  afterSync: (() => void) | undefined;
  private readonly byKey = new Map<string, Conversation>();
  /** Per channel key, the ids of the messages counted as unread, oldest first. */
  private readonly countedIds = new Map<string, Set<string>>();
  private readonly noUpdateContentTypes = new Set<number>();
  private readonly listeners = new ListenerList<ConversationListener>();

  constructor(
    private readonly provider: Provider,
    private readonly context: ConversationContext,
    private readonly log: Logger,
  ) {}

  /** The message listener the client registers first. */
  onMessage(message: Message): void {
    if (this.noUpdateContentTypes.has(message.contentType)) return;
    const key = message.channel.getChannelKey();
    let conversation = this.byKey.get(key);
    const isNew = !conversation;
    if (!conversation) {
      conversation = this.adopt(new Conversation());
      conversation.channel = message.channel;
    }
    if (this.countsAsUnread(message) && this.firstCount(key, message)) conversation.unread += 1;
    if (!isOlderMessage(message, conversation.lastMessage)) {
      conversation.timestamp = message.timestamp;
      conversation.lastMessage = message;
    }
    if (isNew) {
      this.conversations.unshift(conversation);
      this.byKey.set(key, conversation);
      this.notifyConversationListeners(conversation, ConversationAction.add);
    } else {
      this.notifyConversationListeners(conversation, ConversationAction.update);
    }
  }

  /** Replaces the whole list with the provider's. */
  async sync(options?: unknown): Promise<Result<Conversation[]>> {
    const callback = this.provider.syncConversationsCallback;
    if (!callback) {
      return fail("没有设置REDAD.shared().config.provider.syncConversationsCallback");
    }
    let list: Conversation[];
    try {
      list = await callback(options);
    } catch (error) {
      this.log.error("同步最近会话失败！", error instanceof Error ? error.message : String(error));
      return fail(error instanceof Error ? error.message : String(error));
    }
    this.conversations = list.map((c) => this.adopt(c));
    this.byKey.clear();
    for (const c of this.conversations) {
      this.byKey.set(c.channel.getChannelKey(), c);
      this.extraVersion = Math.max(this.extraVersion, c.remoteExtra.version);
    }
    this.afterSync?.();
    return ok(list);
  }

  /** Gives the extras newer than the highest known version to their conversations. */
  async syncExtra(): Promise<Result<ConversationExtra[]>> {
    const callback = this.provider.syncConversationExtrasCallback;
    if (!callback) {
      this.log.warn("syncConversationExtrasCallback没有提供");
      return ok([]);
    }
    let extras: ConversationExtra[];
    try {
      extras = await callback(this.extraVersion);
    } catch (error) {
      return fail(error instanceof Error ? error.message : String(error));
    }
    for (const extra of extras) {
      this.extraVersion = Math.max(this.extraVersion, extra.version);
      const key = extra.channel.getChannelKey();
      for (const c of this.conversations) {
        if (c.channel.getChannelKey() !== key) continue;
        c.remoteExtra = extra;
        this.notifyConversationListeners(c, ConversationAction.update);
      }
    }
    return ok(extras);
  }

  findConversation(channel: Channel): Conversation | undefined {
    return this.byKey.get(channel.getChannelKey());
  }

  findConversations(channels: Channel[]): Conversation[] {
    const found: Conversation[] = [];
    for (const channel of channels) {
      const c = this.findConversation(channel);
      if (c) found.push(c);
    }
    return found;
  }

  /** An existing conversation is touched; otherwise a new one is put first. */
  createEmptyConversation(channel: Channel): Conversation {
    const now = Date.now() / 1000;
    const existing = this.findConversation(channel);
    if (existing) {
      existing.timestamp = now;
      this.notifyConversationListeners(existing, ConversationAction.update);
      return existing;
    }
    const conversation = this.adopt(new Conversation());
    conversation.channel = channel;
    conversation.timestamp = now;
    this.conversations.unshift(conversation);
    this.byKey.set(channel.getChannelKey(), conversation);
    this.notifyConversationListeners(conversation, ConversationAction.add);
    return conversation;
  }

  removeConversation(channel: Channel): void {
    const key = channel.getChannelKey();
    const conversation = this.byKey.get(key);
    if (!conversation) return;
    this.byKey.delete(key);
    this.conversations = this.conversations.filter((c) => c !== conversation);
    this.notifyConversationListeners(conversation, ConversationAction.remove);
  }

  getAllUnreadCount(): number {
    return this.conversations.reduce((sum, c) => sum + c.unread, 0);
  }

  addNoUpdateContentType(type: number): void {
    this.noUpdateContentTypes.add(type);
  }

  removeNoUpdateContentType(type: number): void {
    this.noUpdateContentTypes.delete(type);
  }

  addConversationListener(listener: ConversationListener): void {
    this.listeners.add(listener);
  }

  removeConversationListener(listener: ConversationListener): void {
    this.listeners.remove(listener);
  }

  notifyConversationListeners(conversation: Conversation, action: ConversationAction): void {
    for (const listener of this.listeners.all()) {
      try {
        listener(conversation, action);
      } catch (error) {
        this.log.error("会话监听器出错", error instanceof Error ? error.message : String(error));
      }
    }
  }

  private countsAsUnread(message: Message): boolean {
    if (!message.header.reddot) return false;
    if (message.fromUID !== "" && message.fromUID === this.context.loginUID()) return false;
    return !this.openConversation?.channel.isEqual(message.channel);
  }

  /** Notes a message counted as unread; false when its id was counted before. */
  private firstCount(key: string, message: Message): boolean {
    if (!message.messageID) return true;
    let ids = this.countedIds.get(key);
    if (!ids) {
      ids = new Set();
      this.countedIds.set(key, ids);
    }
    if (ids.has(message.messageID)) return false;
    ids.add(message.messageID);
    if (ids.size > COUNTED_IDS_KEPT) ids.delete(ids.values().next().value as string);
    return true;
  }

  private adopt(conversation: Conversation): Conversation {
    conversation.context = this.context;
    return conversation;
  }
}
