// The recent-conversation list and its unread counts. It hears every message the chat manager
// reports, sent or received (commands never reach it), before any listener of the application.
// A message counts as unread when it is not the user's own, has `reddot` set and its
// conversation is not the one on screen, and only the first time its id arrives (a RECV the
// server delivers again counts once). A message older than the conversation's last one (a late
// RECV) counts but leaves the last message, the time and so the place in the list as they are.
// A message a list answer already counted (at or below the answer's last message) is not
// counted again when the link delivers it after the answer.
// An answer of the provider replaces the list, or is merged into it, without undoing what the list
// heard while the answer was on its way: messages, counts the user's reading set, closed
// conversations. An answer to a request asked before the one whose count the list took for a
// conversation changes no count of it. The open conversation's count is the screen's: no answer
// raises it. The list as the user's store keeps it (taken again at each reconnect) changes no count
// the list holds, and drops none of the conversations the list holds (the store learns of a new one
// only from a service list). The service's own list drops the conversations it lacks (closed
// elsewhere), from the list and through the drop listeners from the store, except those the list
// heard of while it was on its way, the open one, those the user sent in on this page (the service
// may not have the send yet) and those made on this page without a message (no list had them); an
// empty list drops nothing (it is also what a missing answer gives).

import type { Logger } from "../../lib/log";
import { fail, ok, type Result } from "../../lib/result";
import type { Provider } from "../config";
import { ListenerList } from "../listener_list";
import { ChannelTypeLive, type Channel } from "../model/channel";
import type { Message } from "../model/message";
import {
  Conversation,
  ConversationAction,
  type ConversationContext,
  type ConversationExtra,
} from "./conversation";
import {
  ConversationWatch,
  keepsHeldLastMessage,
  type ConversationRequest,
} from "./conversation_watch";

export type ConversationListener = (conversation: Conversation, action: ConversationAction) => void;
/** Told the channels of the conversations a service list dropped from the list. */
export type DroppedListener = (channels: Channel[]) => void;

/**
 * How many ids of counted messages each channel remembers. A RECV comes again when its RECVACK
 * was lost, which is soon after and among the newest; the oldest ids are forgotten past this.
 */
const COUNTED_IDS_KEPT = 500;

/**
 * Whether `message` is older than `last`: by sequence number when both have one, by time only
 * when neither has one (two sends of this device, both on its clock). Where one has a sequence
 * and the other none, the one arriving is not older: a send's time is the device's and a
 * received message's the service's, and the two clocks need not agree.
 */
function isOlderMessage(message: Message, last: Message | undefined): boolean {
  if (!last) return false;
  const numbered = message.messageSeq > 0;
  if (numbered !== last.messageSeq > 0) return false;
  if (numbered) return message.messageSeq < last.messageSeq;
  return message.timestamp < last.timestamp;
}

export class ConversationManager {
  conversations: Conversation[] = [];
  /** The highest extra version known. */
  extraVersion = 0;
  /** Run after each successful sync (the client starts a reminder sync there). */
  afterSync: (() => void) | undefined;
  /** Run with the conversations a merge added (the client asks for their reminders). */
  afterMerge: ((added: Conversation[]) => void) | undefined;
  private readonly byKey = new Map<string, Conversation>();
  /** Per channel key, the ids of the messages counted as unread, oldest first. */
  private readonly countedIds = new Map<string, Set<string>>();
  /** Keys of the conversations the list took from a list answer (the store's or the service's). */
  private readonly listed = new Set<string>();
  /** Per channel key, the highest sequence a list answer's unread count already covers. */
  private readonly countedThrough = new Map<string, number>();
  /** Per channel key, the place (in the order asked) of the request whose count the list took. */
  private readonly countTakenFrom = new Map<string, number>();
  /** How many requests for the list were asked for. */
  private requestsAsked = 0;
  /** Keys of the conversations the user sent in on this page: the service may lack them yet. */
  private readonly sentHere = new Set<string>();
  /** Each conversation's count as the list last announced it: a change since is the page's. */
  private readonly announcedUnread = new WeakMap<Conversation, number>();
  private readonly noUpdateContentTypes = new Set<number>();
  private readonly listeners = new ListenerList<ConversationListener>();
  private readonly droppedListeners = new ListenerList<DroppedListener>();
  /** One per request for the list that is out. */
  private readonly watches = new Set<ConversationWatch>();

  private open: Conversation | undefined;

  constructor(
    private readonly provider: Provider,
    private readonly context: ConversationContext,
    private readonly log: Logger,
  ) {}

  /** The conversation on screen, set and cleared by the conversation screen. */
  get openConversation(): Conversation | undefined {
    return this.open;
  }

  /**
   * Opening a conversation reads it, whatever count the list shows: the answers on their way
   * were made before, and their counts of what the screen now shows no longer hold.
   */
  set openConversation(conversation: Conversation | undefined) {
    const closed = this.open;
    this.open = conversation;
    // The screen read what it showed until it closed: an answer made meanwhile may count
    // messages the screen showed (the service hears of the read only after the close).
    if (closed && closed !== conversation) {
      const key = closed.channel.getChannelKey();
      for (const watch of this.watches) watch.noteRead(key, closed.unread);
    }
    if (!conversation) return;
    const key = conversation.channel.getChannelKey();
    for (const watch of this.watches) {
      watch.noteRead(key, conversation.unread);
      watch.noteHeard(key);
    }
  }

  /** The message listener the client registers first. */
  onMessage(message: Message): void {
    if (this.noUpdateContentTypes.has(message.contentType)) return;
    const key = message.channel.getChannelKey();
    let conversation = this.byKey.get(key);
    const isNew = !conversation;
    if (!conversation) {
      conversation = this.adopt(new Conversation());
      conversation.channel = message.channel;
      for (const watch of this.watches) watch.noteCreated(key);
    }
    if (message.messageSeq <= 0 && this.isOwn(message)) this.sentHere.add(key);
    if (
      this.countsAsUnread(message) &&
      !this.answerCounted(key, message) &&
      this.firstCount(key, message)
    ) {
      conversation.unread += 1;
      for (const watch of this.watches) watch.noteCounted(key, message);
    }
    if (!isOlderMessage(message, conversation.lastMessage)) {
      conversation.timestamp = message.timestamp;
      conversation.lastMessage = message;
      for (const watch of this.watches) watch.noteLastMessage(key);
    }
    if (isNew) {
      this.conversations.unshift(conversation);
      this.byKey.set(key, conversation);
      this.announce(conversation, ConversationAction.add);
    } else {
      this.announce(conversation, ConversationAction.update);
    }
  }

  /**
   * Replaces the whole list with the provider's, keeping what the list heard while the answer
   * was on its way: a newer last message, the unread messages counted and the counts set since,
   * the conversations created or counted since that the answer lacks (put first), and none of
   * those closed since. Gives the list.
   */
  async sync(options?: unknown): Promise<Result<Conversation[]>> {
    const callback = this.provider.syncConversationsCallback;
    if (!callback) {
      return fail("没有设置REDAD.shared().config.provider.syncConversationsCallback");
    }
    const answered = await this.watching((request) => callback(options, request));
    if (!answered.ok) {
      this.log.error("同步最近会话失败！", answered.error);
      return answered;
    }
    const { watch } = answered.value;
    const answer = answered.value.list;
    const list = answer.filter((c) => !watch.removedSince(c.channel));
    const answerKeys = new Set<string>();
    for (const [at, c] of list.entries()) {
      const key = c.channel.getChannelKey();
      answerKeys.add(key);
      this.noteListed(key, watch);
      const held = this.byKey.get(key);
      if (!held) {
        this.noteAnswerCount(key, c, watch);
        continue;
      }
      const merged = this.beside(c, held, key, watch);
      if (held === this.open) {
        // the screen holds the open conversation: it stays the list's
        Object.assign(held, c, merged);
        list[at] = held;
      } else {
        Object.assign(c, merged);
      }
    }
    const dropped: Channel[] = [];
    const kept = this.conversations.filter((c) => {
      const key = c.channel.getChannelKey();
      if (answerKeys.has(key)) return false;
      if (!this.goneFrom(answer, c, key, watch)) return true;
      dropped.push(c.channel);
      this.noteDropped(key, watch);
      return false;
    });
    this.conversations = [...kept, ...list.map((c) => this.adopt(c))];
    this.byKey.clear();
    const listed = this.conversations
      .map((c) => c.channel.getChannelKey())
      .filter((key) => answerKeys.has(key) || this.listed.has(key));
    this.listed.clear();
    for (const key of listed) this.listed.add(key);
    for (const c of this.conversations) {
      this.byKey.set(c.channel.getChannelKey(), c);
      this.announcedUnread.set(c, c.unread);
      this.extraVersion = Math.max(this.extraVersion, c.remoteExtra.version);
    }
    this.afterSync?.();
    this.announceDropped(dropped);
    return ok([...this.conversations]);
  }

  /**
   * Merges a later answer for the list (`request`, asked for now) into it: a conversation the
   * list holds takes the answer's last message, time, unread count and application fields (the
   * pin), except what the list heard while the answer was on its way, and its extra unless a
   * newer one was synchronised; one it lacks is added (and announced), unless it was closed
   * while the answer was on its way. A service list drops what it lacks (see `goneFrom`).
   */
  async merge(
    request: (request: ConversationRequest) => Promise<Conversation[]>,
  ): Promise<Result<void>> {
    const answered = await this.watching(request);
    if (!answered.ok) return answered;
    const { list, watch } = answered.value;
    const added: Conversation[] = [];
    const answerKeys = new Set(list.map((c) => c.channel.getChannelKey()));
    const dropped = this.conversations.filter((c) => {
      const key = c.channel.getChannelKey();
      return !answerKeys.has(key) && this.goneFrom(list, c, key, watch);
    });
    for (const c of dropped) {
      const key = c.channel.getChannelKey();
      this.noteDropped(key, watch);
      this.takeOut(key);
    }
    for (const c of list) {
      if (watch.removedSince(c.channel)) continue;
      const key = c.channel.getChannelKey();
      const held = this.byKey.get(key);
      this.listed.add(key);
      this.noteListed(key, watch);
      if (!held) {
        this.adopt(c);
        this.noteAnswerCount(key, c, watch);
        this.conversations.push(c);
        this.byKey.set(key, c);
        added.push(c);
        this.announce(c, ConversationAction.add);
        continue;
      }
      Object.assign(held, this.beside(c, held, key, watch));
      if (c.remoteExtra.version >= held.remoteExtra.version) held.remoteExtra = c.remoteExtra;
      this.announce(held, ConversationAction.update);
    }
    if (added.length > 0) this.afterMerge?.(added);
    this.announceDropped(dropped.map((c) => c.channel));
    return ok(undefined);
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
        this.announce(c, ConversationAction.update);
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
      for (const watch of this.watches) watch.noteHeard(channel.getChannelKey());
      this.announce(existing, ConversationAction.update);
      return existing;
    }
    const conversation = this.adopt(new Conversation());
    conversation.channel = channel;
    conversation.timestamp = now;
    for (const watch of this.watches) watch.noteCreated(channel.getChannelKey());
    this.conversations.unshift(conversation);
    this.byKey.set(channel.getChannelKey(), conversation);
    this.announce(conversation, ConversationAction.add);
    return conversation;
  }

  /**
   * Takes the conversation out of the list. The answers on their way are told also when the
   * list does not hold it (yet): their copies of it are older than the close.
   */
  removeConversation(channel: Channel): void {
    const key = channel.getChannelKey();
    for (const watch of this.watches) watch.noteRemoved(key);
    this.takeOut(key);
  }

  private takeOut(key: string): void {
    const conversation = this.byKey.get(key);
    if (!conversation) return;
    this.byKey.delete(key);
    this.listed.delete(key);
    this.sentHere.delete(key);
    this.conversations = this.conversations.filter((c) => c !== conversation);
    this.announce(conversation, ConversationAction.remove);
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

  /** Listens for the conversations a service list dropped (gone elsewhere). */
  addDroppedListener(listener: DroppedListener): void {
    this.droppedListeners.add(listener);
  }

  removeDroppedListener(listener: DroppedListener): void {
    this.droppedListeners.remove(listener);
  }

  /**
   * The application's announcement of a conversation it changed. A count it set (the user read
   * the conversation, the service said another device did) is noted for the answers on their
   * way: they were made before it.
   */
  notifyConversationListeners(conversation: Conversation, action: ConversationAction): void {
    const announced = this.announcedUnread.get(conversation);
    if (announced !== undefined && announced !== conversation.unread) {
      const key = conversation.channel.getChannelKey();
      for (const watch of this.watches) watch.noteRead(key, conversation.unread);
    }
    this.announce(conversation, action);
  }

  private announce(conversation: Conversation, action: ConversationAction): void {
    this.announcedUnread.set(conversation, conversation.unread);
    this.listeners.callEach(this.listenerFailed, conversation, action);
  }

  private announceDropped(channels: Channel[]): void {
    if (channels.length > 0) this.droppedListeners.callEach(this.listenerFailed, channels);
  }

  /** A listener that throws is logged; the others are still told. */
  private readonly listenerFailed = (error: unknown): void => {
    this.log.error("会话监听器出错", error instanceof Error ? error.message : String(error));
  };

  /**
   * Whether the held conversation `held` is gone because the answer `answer` lacks it: only a
   * service list, not empty (a missing answer gives an empty list too), asked for the user
   * still signed in, that cannot have been made before the list heard of the conversation, and
   * not a live room, the conversation on screen nor one the user sent in on this page or whose
   * last message has no sequence yet (a send the service may not hold yet), nor one without a
   * message that no list answer gave (made on this page: the service never had it).
   */
  private goneFrom(
    answer: Conversation[],
    held: Conversation,
    key: string,
    watch: ConversationWatch,
  ): boolean {
    if (watch.storedAnswer || answer.length === 0) return false;
    if (watch.uid !== this.context.loginUID()) return false;
    // the service lists no live room: its list without one says nothing of it
    if (held.channel.channelType === ChannelTypeLive) return false;
    if (watch.heardOf(key) || held === this.open || this.sentHere.has(key)) return false;
    const last = held.lastMessage;
    // one made on this page without a message (a chat opened from the contacts) was in no list
    if (!last) return this.listed.has(key);
    return last.messageSeq > 0;
  }

  /**
   * The answer to `by` dropped the conversation. The answers to the requests asked before were
   * made before it: their copies are older. One asked after, from the service, was made after it
   * and its copy stands (the conversation came back meanwhile, and the link has not said so yet);
   * the store's, read before the drop reached it, does not.
   */
  private noteDropped(key: string, by: ConversationWatch): void {
    for (const watch of this.watches) {
      if (watch.order < by.order) watch.noteRemoved(key);
      else watch.noteDroppedBefore(key);
    }
  }

  /** An answer lists the conversation: the answers out since were made before it. */
  private noteListed(key: string, answered: ConversationWatch): void {
    if (answered.storedAnswer) return;
    for (const watch of this.watches) watch.noteHeard(key);
  }

  /** Whether a list answer's count already holds the message (it is at or below its last). */
  private answerCounted(key: string, message: Message): boolean {
    const through = this.countedThrough.get(key);
    return through !== undefined && message.messageSeq > 0 && message.messageSeq <= through;
  }

  /** Notes what an answer's count of a conversation covers, when the list took that count. */
  private noteAnswerCount(key: string, answer: Conversation, watch: ConversationWatch): void {
    if (!watch.storedAnswer) this.countTakenFrom.set(key, watch.order);
    if (watch.readSince(key)) return;
    const seq = answer.lastMessage?.messageSeq ?? 0;
    if (seq > (this.countedThrough.get(key) ?? 0)) this.countedThrough.set(key, seq);
  }

  /**
   * The count of a held conversation beside an answer's. The store's copy knows no count better
   * than the list where the list took the conversation from a list answer before: the held count
   * stays. The open conversation's count is the screen's: never above the held one, and the
   * answer's count covers none of the messages the link delivers later (they come after the
   * screen closed, or count for nothing while it is open). Otherwise the count of the watch (the
   * answer's, or the list's own since a read, with the messages counted since).
   */
  private countBeside(
    answer: Conversation,
    held: Conversation,
    key: string,
    watch: ConversationWatch,
  ): number {
    if (watch.storedAnswer && this.listed.has(key)) return held.unread;
    // Two requests out at once: the answer to the one asked first, taken after the other's, was
    // made before it and knows less (what came, what was read elsewhere). An answer asked later
    // is the service's word, also where its last message is older (the newest deleted there).
    if (!watch.storedAnswer && watch.order < (this.countTakenFrom.get(key) ?? 0)) {
      return held.unread;
    }
    const unread = watch.unreadBeside(key, answer.unread, answer.lastMessage?.messageSeq ?? 0);
    if (this.open?.channel.isEqual(held.channel)) return Math.min(unread, held.unread);
    this.noteAnswerCount(key, answer, watch);
    return unread;
  }

  /**
   * What a conversation of an answer becomes beside the one the list held: the held last
   * message (with its time) where it is newer; the count of `countBeside`; the answer's
   * application fields over the held ones.
   */
  private beside(
    answer: Conversation,
    held: Conversation,
    key: string,
    watch: ConversationWatch,
  ): Pick<Conversation, "lastMessage" | "timestamp" | "unread" | "extra"> {
    const unread = this.countBeside(answer, held, key, watch);
    const extra = { ...held.extra, ...answer.extra };
    if (
      keepsHeldLastMessage(
        held.lastMessage,
        answer.lastMessage,
        watch.lastMessageSince(key),
        watch.storedAnswer,
      )
    ) {
      return { lastMessage: held.lastMessage, timestamp: held.timestamp, unread, extra };
    }
    return { lastMessage: answer.lastMessage, timestamp: answer.timestamp, unread, extra };
  }

  private isOwn(message: Message): boolean {
    return message.fromUID !== "" && message.fromUID === this.context.loginUID();
  }

  private countsAsUnread(message: Message): boolean {
    if (!message.header.reddot) return false;
    if (this.isOwn(message)) return false;
    return !this.open?.channel.isEqual(message.channel);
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

  /** Runs a request for the list while noting what the list hears meanwhile. */
  private async watching<T>(
    request: (request: ConversationRequest) => Promise<T>,
  ): Promise<Result<{ list: T; watch: ConversationWatch }>> {
    const watch = new ConversationWatch(this.context.loginUID(), ++this.requestsAsked);
    this.watches.add(watch);
    try {
      return ok({ list: await request(watch), watch });
    } catch (error) {
      return fail(error instanceof Error ? error.message : String(error));
    } finally {
      this.watches.delete(watch);
    }
  }
}
