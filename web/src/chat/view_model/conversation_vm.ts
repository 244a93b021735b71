// The view-model of one open conversation: the window of messages the list shows, loaded store
// first then from the server, paged up and down, trimmed around the visible rows, with live
// messages appended, sends tracked to their acknowledgement, revokes, edits, deletions and media
// arrivals applied, the unread messages below the reading position counted, and jumps to a
// message by sequence (and back).
//
// Changed wraps are replaced by shallow copies: rows are memoised on the wrap object.

import { Channel, ChannelTypeGroup } from "../../im/model/channel";
import type { Subscriber } from "../../im/managers/channel_info";
import type { Message, MessageExtra } from "../../im/model/message";
import type { MessageContent } from "../../im/model/message_content";
import type { SendackPacket } from "../../im/proto/packets";
import type { Conversation } from "../../im/managers/conversation";
import { isSameMessage } from "../../data/message_identity";
import { ProviderListener } from "../../data/provider_listener";
import type { SendQueue } from "../../services/sync/send_queue";
import type { ChatWrap } from "./chat_wrap";
import { joinsWindow, withoutTyping } from "./live_updates";
import { ConversationMembers } from "./members";
import { ConversationSends } from "./sends";
import { RemoteChanges } from "./remote_changes";
import { MessageWindow, viewerImagesOf } from "./message_window";
import { type ScrollAlign, ScrollHooks } from "./scroll_hooks";
import { WindowPages } from "./window_pages";
import type { ConversationVMDeps } from "./ports";
import { checkedOf, setChecked, uncheckAll } from "./selection";
import { queueMissingImages } from "./thumb_preload";
import { firstPageStart, offersJumpBack, openingState, sortByOrder } from "./window_rules";

const CONVERSATION_UPDATE = 1;
const INITIAL_LOCATE_HOLD_MS = 1000;
const IDLE_FALLBACK_MS = 200;

export type { ScrollAlign } from "./scroll_hooks";

/** The local conversation id of the store and the sync manager: channel type, "_", channel id. */
export function conversationIdOf(channel: Channel): string {
  return `${channel.channelType}_${channel.channelID}`;
}

export class ConversationVM<W extends ChatWrap = ChatWrap> extends ProviderListener {
  lastMessage: W | undefined;
  browseToMessageSeq = 0;
  initLocateMessageSeq: number | undefined;
  pendingInitialLocateSeq: number | undefined;
  shouldShowHistorySplit = false;
  /** The last read sequence when the list anchors on the unread messages (0: all are unread). */
  unreadBoundarySeq: number | undefined;
  orgUnreadCount = 0;
  unreadCount = 0;
  private needSetUnreadFlag = false;
  jumpBackSeq: number | undefined;
  currentConversation: Conversation | undefined;
  readonly messageContainerId = "viewport";

  // screen hooks (the scrolling ones are accessors below)
  onFirstMessagesLoaded: (() => void) | undefined;
  onMessageAppended: (() => void) | undefined;

  private readonly scroll: ScrollHooks;
  private readonly pages: WindowPages<W>;
  private unsubscribeSync: (() => void) | undefined;
  private removeClearHandler: (() => void) | undefined;
  private readonly timers = new Set<unknown>();
  private readonly window: MessageWindow<W>;
  private readonly members: ConversationMembers;
  private readonly sends: ConversationSends<W>;
  private readonly remote: RemoteChanges<W>;
  private editOnValue = false;
  private replyMessageValue: W | undefined;
  private handlerTypeValue = 0;
  private selectMessageValue: W | undefined;

  // kept here by the conversation screen for its own use
  /** The sender whose avatar menu is open. */
  selectUID: string | undefined;
  /** A file is dragged over the conversation. */
  fileDragEnter = false;
  fileDragLeave = false;

  constructor(
    readonly channel: Channel,
    private readonly deps: ConversationVMDeps<W>,
    initLocateMessageSeq = 0,
  ) {
    super();
    this.window = new MessageWindow<W>(deps.filterText);
    this.scroll = new ScrollHooks(this.messageContainerId);
    this.pages = new WindowPages<W>(
      {
        channel,
        window: this.window,
        scroll: this.scroll,
        refresh: (list, afterRender) => this.refreshMessages(list, afterRender),
        notify: () => this.notifyListener(),
        hasMoreBelow: () => this.hasMoreBelow(),
        sendingMessages: () => this.getSendingMessages(),
        onNewerBackground: (messages) => this.appendNewerBackgroundMessages(messages, channel),
        preloadThumbsWhenIdle: () => this.whenIdle(() => this.preloadCachedThumbs()),
        later: (fn, ms) => this.later(fn, ms),
      },
      deps,
    );
    this.members = new ConversationMembers(channel, deps, () => this.notifyListener());
    this.sends = new ConversationSends<W>(
      {
        channel,
        window: this.window,
        updateLastMessage: (wrap) => this.updateLastMessageIfNeed(wrap),
        replace: (old, copy) => this.replaceWrap(old, copy),
        notify: () => this.notifyListener(),
      },
      deps,
    );
    this.remote = new RemoteChanges<W>(
      {
        channel,
        conversationId: conversationIdOf(channel),
        window: this.window,
        replace: (old, copy) => this.replaceWrap(old, copy),
        notify: () => this.notifyListener(),
      },
      deps,
    );
    if (initLocateMessageSeq > 0) {
      this.initLocateMessageSeq = initLocateMessageSeq;
      this.pendingInitialLocateSeq = initLocateMessageSeq;
    }
  }

  // ---- the screen's hooks and the paging state

  /** Scrolls the row of a client number to the alignment; whether it was found. */
  get scrollToKeyImpl(): ((clientMsgNo: string, align: ScrollAlign) => boolean) | undefined {
    return this.scroll.toKey;
  }

  set scrollToKeyImpl(hook: ((clientMsgNo: string, align: ScrollAlign) => boolean) | undefined) {
    this.scroll.toKey = hook;
  }

  get scrollToBottomImpl(): (() => void) | undefined {
    return this.scroll.toBottom;
  }

  set scrollToBottomImpl(hook: (() => void) | undefined) {
    this.scroll.toBottom = hook;
  }

  /** Whether the list is at its end (true when unset). */
  get queryAtBottom(): (() => boolean) | undefined {
    return this.scroll.atBottom;
  }

  set queryAtBottom(hook: (() => boolean) | undefined) {
    this.scroll.atBottom = hook;
  }

  /** An older or newer page is being fetched. */
  get loading(): boolean {
    return this.pages.loading;
  }

  /** The first page has been put into the window (its rows are drawn next). */
  get firstPageLoaded(): boolean {
    return this.pages.firstPageLoaded;
  }

  set loading(value: boolean) {
    this.pages.loading = value;
  }

  /**
   * Changes whenever a read of older pages stopped at its bound with nothing to show and more
   * left below, or a read ended during which the top was reached: the list watches its top
   * again, so that a top still in reach asks on.
   */
  get topReadOn(): number {
    return this.pages.topReadOn;
  }

  /** No older messages are left. */
  get pulldownFinished(): boolean {
    return this.pages.pulldownFinished;
  }

  set pulldownFinished(value: boolean) {
    this.pages.pulldownFinished = value;
  }

  /** The window, sorted by `order`. */
  get messagesOfOrigin(): W[] {
    return this.window.origin;
  }

  /** The window as rendered: de-duplicated and linked. */
  get messages(): W[] {
    return this.window.shown;
  }

  /** Members of a group, for mentions. */
  get subscribers(): Subscriber[] {
    return this.members.subscribers;
  }

  get needSetUnread(): boolean {
    return (
      this.needSetUnreadFlag || this.orgUnreadCount > 0 || this.orgUnreadCount !== this.unreadCount
    );
  }

  set needSetUnread(value: boolean) {
    this.needSetUnreadFlag = value;
  }

  /** The reply target of the input (`currentHandlerType` 1). */
  get currentReplyMessage(): W | undefined {
    return this.replyMessageValue;
  }

  set currentReplyMessage(value: W | undefined) {
    this.replyMessageValue = value;
    this.notifyListener();
  }

  get currentHandlerType(): number {
    return this.handlerTypeValue;
  }

  set currentHandlerType(value: number) {
    this.handlerTypeValue = value;
    this.notifyListener();
  }

  /** The message the message menu was opened on. */
  get selectMessage(): W | undefined {
    return this.selectMessageValue;
  }

  set selectMessage(value: W | undefined) {
    this.selectMessageValue = value;
    this.notifyListener();
  }

  /** Multi-select mode: trims wait while it is on. */
  get editOn(): boolean {
    return this.editOnValue;
  }

  set editOn(value: boolean) {
    this.editOnValue = value;
    this.notifyListener();
  }

  private get sendQueue(): SendQueue<W> {
    return this.deps.sendQueue;
  }

  // ---- derived keys of the list

  /** The row before which "以下为新消息" is drawn. */
  get unreadDividerBeforeKey(): string | undefined {
    if (this.unreadBoundarySeq === undefined) return undefined;
    return this.window.firstAfter(this.unreadBoundarySeq)?.clientMsgNo;
  }

  /** The row after which "以上为历史消息" is drawn. */
  get historySplitAfterKey(): string | undefined {
    const seq = this.initLocateMessageSeq ?? 0;
    if (!this.shouldShowHistorySplit || seq <= 0) return undefined;
    return this.messagesOfOrigin.find((w) => w.messageSeq === seq)?.clientMsgNo;
  }

  // ---- opening and closing

  override didMount(): void {
    const { im, typing, sync } = this.deps;
    const conversations = im;
    im.addConversationListener(this.onConversation);
    im.addMessageListener(this.onMessage);
    im.addCMDListener(this.onCommand);
    im.addMessageStatusListener(this.onSendAck);
    im.addTaskListener(this.onTask);
    typing.addTypingListener(this.onTyping);
    this.removeClearHandler = this.deps.onClearChannelMessages((channel) => {
      if (channel.isEqual(this.channel)) this.clearMessages();
    });
    const group = this.channel.channelType === ChannelTypeGroup;
    if (group) this.members.mount();

    const conversation = conversations.findConversation(this.channel);
    let anchor: number | undefined;
    let fallbackStart: number | undefined;
    if (conversation) {
      const unread = conversation.unread;
      this.orgUnreadCount = unread;
      this.unreadCount = unread;
      const lastSeq = conversation.lastMessage?.messageSeq ?? 0;
      const state = openingState(
        unread,
        lastSeq,
        this.initLocateMessageSeq ?? 0,
        this.deps.pageSize,
      );
      this.shouldShowHistorySplit = state.shouldShowHistorySplit;
      this.browseToMessageSeq = state.browseToMessageSeq;
      this.unreadBoundarySeq = state.unreadBoundarySeq;
      anchor = state.anchorSeq;
      fallbackStart = state.fallbackStart;
      if (conversation.lastMessage) this.lastMessage = this.deps.wrap(conversation.lastMessage);
      this.currentConversation = conversation;
      conversations.setOpenConversation(conversation);
      if (conversation.unread > 0) {
        conversation.unread = 0;
        conversations.notifyConversationListeners(conversation, CONVERSATION_UPDATE);
      }
    } else {
      this.currentConversation = conversations.createEmptyConversation(this.channel);
      conversations.setOpenConversation(this.currentConversation);
    }

    this.unsubscribeSync = sync.onEvent((event) => {
      if (event.type === "image_done") this.remote.onImageDone(event);
    });

    if (anchor !== undefined) this.pendingInitialLocateSeq = anchor;
    const openAt = this.initLocateMessageSeq ?? 0;
    void this.requestMessagesOfFirstPage(
      openAt,
      () => {
        this.onFirstMessagesLoaded?.();
        this.later(() => {
          this.pendingInitialLocateSeq = undefined;
        }, INITIAL_LOCATE_HOLD_MS);
        this.whenIdle(() => this.preloadCachedThumbs());
        if (anchor !== undefined) {
          const first = this.window.firstAfter(anchor - 1);
          if (first) this.scrollToKeyImpl?.(first.clientMsgNo, "start");
        }
        if (openAt > 0) {
          const target = this.findMessageWithMessageSeq(openAt);
          if (target) {
            target.locateRemind = true;
            this.scrollToMessage(target);
            this.notifyListener();
          } else {
            this.locateMessageBySeq(openAt).catch((error: unknown) =>
              this.deps.logger.warn("[ConversationVM] 打开会话时定位消息失败", error),
            );
          }
        }
      },
      fallbackStart,
    );
  }

  override didUnMount(): void {
    const { im, typing } = this.deps;
    this.unsubscribeSync?.();
    this.unsubscribeSync = undefined;
    const done = (this.currentConversation?.reminders ?? []).filter((r) => r.done);
    if (done.length > 0)
      im.doneReminders(done.map((r) => r.reminderID)).then(
        (result) => {
          if (!result.ok) this.deps.logger.warn("提醒项完成上报失败", result.error);
        },
        (error: unknown) => this.deps.logger.warn("提醒项完成上报失败", error),
      );
    this.removeClearHandler?.();
    this.removeClearHandler = undefined;
    this.members.unmount();
    im.removeConversationListener(this.onConversation);
    im.removeMessageListener(this.onMessage);
    im.removeCMDListener(this.onCommand);
    im.removeMessageStatusListener(this.onSendAck);
    im.removeTaskListener(this.onTask);
    typing.removeTypingListener(this.onTyping);
    this.pages.close();
    for (const handle of this.timers) this.deps.timers.clearTimeout(handle);
    this.timers.clear();
    super.didUnMount();
  }

  // ---- group members

  reloadSubscribers(): void {
    this.members.reload();
  }

  subscriberWithUID(uid: string): Subscriber | undefined {
    return this.members.withUID(uid);
  }

  /** Names of the first 200 members whose information is not cached yet, so rows show names. */
  prefetchGroupMemberNames(): Promise<void> {
    return this.members.prefetchNames();
  }

  /** Reports the unread count to the server when it changed while open (the screen closes). */
  markUnread(): void {
    if (!this.needSetUnread) return;
    this.deps.provider
      .markConversationUnread(this.channel, this.unreadCount)
      .catch((error: unknown) => this.deps.logger.warn("[ConversationVM] markUnread", error));
  }

  // ---- the first page

  async requestMessagesOfFirstPage(
    locateSeq: number,
    callback?: () => void,
    fallbackStart?: number,
  ): Promise<void> {
    this.initLocateMessageSeq = locateSeq > 0 ? locateSeq : 0;
    await this.pages.firstPage(firstPageStart(this.initLocateMessageSeq, fallbackStart), callback);
  }

  /** The channel's unconfirmed sends of the last 600 s. */
  getSendingMessages(): W[] {
    return this.sends.pending();
  }

  // ---- refresh

  refreshMessages(list: W[], callback?: () => void): void {
    this.window.set(list);
    this.notifyListener(callback);
  }

  // ---- paging

  pulldownMessages(): Promise<void> {
    return this.pages.older();
  }

  pullupMessages(): Promise<void> {
    return this.pages.newer();
  }

  /** Fills missing media paths of image wraps from the store. */
  patchMediaFromCache(wraps: W[]): Promise<void> {
    return this.pages.patchMediaFromCache(wraps);
  }

  /** Keeps the window within 400 messages of the visible rows (called on every range change). */
  trimToVisibleWindow(startIndex: number, endIndex: number): void {
    this.pages.trim(
      startIndex,
      endIndex,
      this.editOn || this.pendingInitialLocateSeq !== undefined,
    );
  }

  /** The scroll-to-bottom button. */
  async onDownArrow(): Promise<void> {
    if (!this.hasMoreBelow() && this.windowMaxSeq() >= this.conversationLastMessageSeq()) {
      const newest = this.window.newest();
      if (newest) {
        this.pulldownFinished = false;
        this.refreshMessages(newest);
      }
      this.scrollToBottom();
      return;
    }
    await this.requestMessagesOfFirstPage(0);
    this.scrollToBottom();
  }

  hasMoreBelow(): boolean {
    if (!this.lastMessage) return false;
    return this.windowMaxSeq() < this.lastMessage.messageSeq;
  }

  conversationLastMessageSeq(): number {
    return this.currentConversation?.lastMessage?.messageSeq ?? 0;
  }

  /** The highest sequence the window reaches, deleted messages read through above it included. */
  private windowMaxSeq(): number {
    return this.pages.coveredMaxSeq();
  }

  // ---- live messages

  private readonly onMessage = (message: Message): void => {
    if (!message.channel.isEqual(this.channel)) return;
    if (!joinsWindow(message)) return;
    if (!message.send && message.header.reddot) this.needSetUnreadFlag = true;
    this.appendMessage(
      this.window.placeLive(this.deps.wrap(message), this.window.origin, this.lastMessage),
    );
    if (!message.send) this.onMessageAppended?.();
  };

  appendMessage(wrap: W): void {
    const below = this.hasMoreBelow();
    const newestSeq = this.lastMessage?.messageSeq ?? 0;
    this.updateLastMessageIfNeed(wrap);
    if (below && !wrap.send) {
      this.notifyListener();
      return;
    }
    // the user's own message goes after a window that stops short: the pages between still come
    if (below) this.pages.sentAhead(wrap, newestSeq);
    this.refreshMessages(
      [...this.messagesOfOrigin, wrap],
      wrap.send ? () => this.scrollToBottom() : undefined,
    );
  }

  updateLastMessageIfNeed(wrap: W): void {
    if (this.lastMessage && wrap.messageSeq <= this.lastMessage.messageSeq) return;
    this.lastMessage = wrap;
    this.refreshNewMsgCount();
  }

  /** Counts the messages below the reading position; the screen raises `browseToMessageSeq`. */
  refreshNewMsgCount(): void {
    let count = 0;
    const last = this.lastMessage;
    if (this.browseToMessageSeq !== 0 && last) {
      if (last.send || (this.queryAtBottom?.() ?? true)) {
        if (last.messageSeq > 0) this.browseToMessageSeq = last.messageSeq;
      } else {
        count = Math.max(last.messageSeq - this.browseToMessageSeq, 0);
      }
    }
    if (count === this.unreadCount) return;
    this.unreadCount = count;
    const conversation = this.currentConversation;
    if (conversation) {
      conversation.unread = count;
      this.deps.im.notifyConversationListeners(conversation, CONVERSATION_UPDATE);
    }
    this.notifyListener();
  }

  /** Newer messages that the background catch-up of the first page found. */
  appendNewerBackgroundMessages(messages: Message[], channel: Channel): void {
    if (!channel.isEqual(this.channel)) return;
    const known = this.window.knownIDs();
    const window = this.messagesOfOrigin.slice();
    let added = false;
    for (const message of messages) {
      if (message.isDeleted || (message.messageID && known.has(message.messageID))) continue;
      const wrap = this.window.placeLive(this.deps.wrap(message), window);
      window.push(wrap);
      known.add(message.messageID);
      this.updateLastMessageIfNeed(wrap);
      const image = viewerImagesOf([message])[0];
      if (image) this.deps.images.addImage(image);
      added = true;
    }
    if (added) this.refreshMessages(sortByOrder(window));
  }

  // ---- sending

  sendMessage(content: MessageContent, channel: Channel = this.channel): Promise<Message> {
    return this.sends.send(content, channel);
  }

  /** Forwards the checked messages to each target as one merged message. */
  sendMergeforward(targets: Channel[]): Promise<void> {
    return this.sends.mergeForward(this.getCheckedMessages(), targets);
  }

  editMessage(
    messageID: string,
    messageSeq: number,
    channelID: string,
    channelType: number,
    content: string,
  ): Promise<void> {
    return this.deps.provider.editMessage(messageID, messageSeq, channelID, channelType, content);
  }

  private readonly onSendAck = (packet: SendackPacket): void => this.sends.onAck(packet);

  private readonly onTask = (task: { id: string; status: number }): void => this.sends.onTask(task);

  // ---- commands, extras, media

  private readonly onCommand = (message: Message): void => this.remote.onCommand(message);

  updateMessageByMessageExtras(extras: MessageExtra[]): void {
    this.remote.applyExtras(extras);
  }

  /** Queues the shown images that have no local file yet, at normal priority. */
  preloadCachedThumbs(): void {
    queueMissingImages(this.messages, conversationIdOf(this.channel), this.deps);
  }

  // ---- deletion

  /**
   * Deletes on the server, then from this device. A refusal rejects and leaves the messages in
   * place, so a failed delete never looks done.
   */
  async deleteMessages(messages: W[]): Promise<void> {
    try {
      await this.deps.provider.deleteMessages(messages.map((w) => w.message));
    } catch (error: unknown) {
      this.deps.logger.warn("[ConversationVM] deleteMessages", error);
      throw error;
    }
    this.deleteMessagesFromLocal(messages);
  }

  deleteMessagesFromLocal(messages: W[]): void {
    const gone = new Set(messages.map((w) => w.clientMsgNo));
    const kept = this.messagesOfOrigin.filter((w) => !gone.has(w.clientMsgNo));
    for (const w of messages) this.sendQueue.remove(this.channel, w.clientMsgNo);
    const lastKept = kept[kept.length - 1];
    const last = this.lastMessage;
    if (last && messages.some((w) => isSameMessage(w, last))) this.lastMessage = lastKept;
    for (const w of messages) {
      this.deps.notifyMessageDeleted(w.message, lastKept?.message);
      this.deps.store.deleteMessage(w.messageID || "", w.clientMsgNo || "").catch(() => {});
    }
    this.pages.deletedLocally(
      this.messagesOfOrigin.filter((w) => gone.has(w.clientMsgNo)),
      kept,
    );
    this.refreshMessages(kept);
  }

  /**
   * The conversation's messages were cleared: the user's own failed and unconfirmed sends go
   * with them, from the window and from the send queue, so that reopening does not bring them
   * back.
   */
  clearMessages(): void {
    const last = this.messagesOfOrigin[this.messagesOfOrigin.length - 1];
    if (last) this.browseToMessageSeq = last.messageSeq;
    this.window.clear();
    this.pages.cleared();
    this.sendQueue.clearChannel(this.channel);
    this.lastMessage = undefined;
    this.deps.store.deleteMessagesByConversation(conversationIdOf(this.channel)).catch(() => {});
    this.notifyListener();
  }

  revokeMessage(wrap: W): Promise<void> {
    return this.deps.provider.revokeMessage(wrap.message);
  }

  // ---- selection

  checkedMessage(wrap: W, checked: boolean): void {
    setChecked(this.window, wrap, checked);
    this.notifyListener();
  }

  getCheckedMessages(): W[] {
    return checkedOf(this.window);
  }

  unCheckAllMessages(): void {
    uncheckAll(this.window);
    this.notifyListener();
  }

  // ---- jumping

  /** Scrolls to the message of that sequence (the latest jump wins); a far one offers the way back. */
  async locateMessageBySeq(seq: number): Promise<void> {
    if (seq <= 0) return;
    if (offersJumpBack(this.browseToMessageSeq, seq)) {
      this.jumpBackSeq = this.browseToMessageSeq;
      this.notifyListener();
    }
    await this.pages.locate(seq);
  }

  async jumpBack(): Promise<void> {
    const seq = this.jumpBackSeq;
    this.jumpBackSeq = undefined;
    this.notifyListener();
    if (seq === undefined || seq <= 0) return;
    await this.locateMessageBySeq(seq);
    this.jumpBackSeq = undefined;
    this.notifyListener();
  }

  // ---- typing

  private readonly onTyping = (channel: Channel, typing: boolean): void => {
    if (!channel.isEqual(this.channel)) return;
    const window = withoutTyping(this.messagesOfOrigin);
    const fake = typing ? this.deps.typing.getFakeTypingMessage(this.channel) : undefined;
    if (fake) window.push(this.window.placeLive(this.deps.wrap(fake), window));
    this.refreshMessages(window);
  };

  private readonly onConversation = (conversation: Conversation, action: number): void => {
    if (action !== CONVERSATION_UPDATE || !conversation.channel.isEqual(this.channel)) return;
    this.unreadCount = conversation.unread;
    this.notifyListener();
  };

  // ---- lookups and scrolling

  /** The signed-in user's own unconfirmed send to this conversation with that client sequence. */
  findUnconfirmedSend(clientSeq: number): W | undefined {
    return this.window.unconfirmedSend(clientSeq, this.channel);
  }

  findMessageWithClientMsgNo(clientMsgNo: string): W | undefined {
    return this.window.byClientMsgNo(clientMsgNo);
  }

  findMessageWithMessageID(messageID: string): W | undefined {
    return this.window.byMessageID(messageID);
  }

  findMessageWithMessageSeq(seq: number): W | undefined {
    return this.window.bySeq(seq);
  }

  findMaxExtraVersion(): number {
    return this.window.maxExtraVersion();
  }

  hasDraft(): boolean {
    return this.draft() !== "";
  }

  draft(): string {
    return this.currentConversation?.remoteExtra.draft ?? "";
  }

  scrollToMessage(wrap: W): void {
    this.scroll.scrollToMessage(wrap.clientMsgNo);
  }

  scrollToBottom(): void {
    this.scroll.scrollToBottom();
  }

  // ---- helpers

  /** Puts `copy` where `old` is, in the window, the rendered list and the last message. */
  private replaceWrap(old: W, copy: W): void {
    this.window.replace(old, copy);
    if (this.lastMessage === old) this.lastMessage = copy;
  }

  private later(fn: () => void, ms: number): void {
    const handle = this.deps.timers.setTimeout(() => {
      this.timers.delete(handle);
      fn();
    }, ms);
    this.timers.add(handle);
  }

  private whenIdle(fn: () => void): void {
    const idle = (globalThis as { requestIdleCallback?: (cb: () => void) => unknown })
      .requestIdleCallback;
    if (idle) idle(fn);
    else this.later(fn, IDLE_FALLBACK_MS);
  }
}
