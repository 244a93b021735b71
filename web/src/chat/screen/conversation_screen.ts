// The conversation screen as an object: it owns the view-model of its channel, is the
// conversation context that cells, toolbars and menus act through, keeps the menus' and the
// drag's state, turns the list's visible range into the reading position, done reminders, read
// receipts and trims, and writes the draft and the reading position back when it is left.

import type React from "react";
import type { Channel } from "../../im/model/channel";
import type { ChannelInfo } from "../../im/managers/channel_info";
import type { Conversation } from "../../im/managers/conversation";
import type { Message } from "../../im/model/message";
import type { MessageContent } from "../../im/model/message_content";
import type { MessageWrap } from "../../data/message_wrap";
import { ProviderListener } from "../../data/provider_listener";
import type { ChatScrollerHandle } from "../list/ChatScroller";
import { forwardMessages } from "../selection/forward";
import { ConversationVM } from "../view_model/conversation_vm";
import type { ConversationVMDeps } from "../view_model/ports";
import { ENVELOPE_POSTED, ENVELOPE_SENDING, otherCardOf } from "./envelope_resend";
import { InputDoor } from "./input_door";
import type {
  ConversationContext,
  DragFileCallback,
  InputSubmission,
  MessageInputContext,
} from "./conversation_context";
import {
  Debounce,
  dropOutcome,
  initialAnchor,
  leaveExtra,
  markRemindersSeenInView,
  markSeenReminders,
  raisedReadingPosition,
  READING_POSITION_DEBOUNCE_MS,
  receiptCandidates,
  REMINDER_RENDER_DEBOUNCE_MS,
  REPLY_FOCUS_DELAY_MS,
  REPLY_TYPE,
  LEAVE_REPORT_DELAY_MS,
  replyMention,
  textContentOf,
  type LeaveExtra,
} from "./screen_logic";

/** The point a pop-up menu opens at. */
export interface MenuPoint {
  x: number;
  y: number;
}

/** What the screen needs beyond the view-model's services. */
export interface ScreenDeps {
  vm: ConversationVMDeps<MessageWrap>;
  selfUid(): string;
  personInfo(uid: string): ChannelInfo | undefined;
  channelInfo(channel: Channel): ChannelInfo | undefined;
  requestPersonInfo(uid: string): void;
  onChannelInfo(listener: (info: ChannelInfo) => void): () => void;
  avatarURL(uid: string): string;
  localFileURL(path: string): string;
  imageURL(path: string): string;
  openExternal(url: string): void;
  /** Opens the user card; in a group with the group as origin and the member's `vercode`. */
  openUserCard(uid: string, origin: Channel | undefined, vercode: string | undefined): void;
  /** The conversation selector. */
  pickConversations(): Promise<Channel[]>;
  /** Hands messages to the IM client's receipt manager. */
  addReceiptMessages(channel: Channel, messages: Message[]): void;
  notifyConversationUpdate(conversation: Conversation): void;
  postConversationExtra(channel: Channel, extra: LeaveExtra): Promise<void>;
  /** The application core's open channel (undefined clears it, with the open conversation). */
  setOpenChannel(channel: Channel | undefined): void;
  /** The application core's open channel: the opening of a conversation sets it first. */
  openChannel(): { channelID: string; channelType: number } | undefined;
  /** Runs `fn` when the page is about to unload; gives the removal. */
  onPageUnload(fn: () => void): () => void;
  later(fn: () => void, ms: number): void;
}

export interface ScreenUI {
  toast(text: string): void;
  confirm(text: string): Promise<boolean>;
}

export class ConversationScreen extends ProviderListener implements ConversationContext {
  readonly model: ConversationVM<MessageWrap>;
  messageMenu: { message: MessageWrap; at: MenuPoint } | undefined;
  avatarMenu: { uid: string; at: MenuPoint } | undefined;
  startIndex = 0;
  endIndex = 0;
  /** The input, and the calls that wait for it until it has mounted after the first rows. */
  private readonly input = new InputDoor();
  private receiptPending = false;
  private scroller: ChatScrollerHandle | null = null;
  private left = false;
  private removeUnload: (() => void) | undefined;
  private readonly readingPosition: Debounce;
  private readonly reminderRender: Debounce;
  private ui: ScreenUI = { toast: () => {}, confirm: async () => false };

  constructor(
    private readonly channelValue: Channel,
    private readonly deps: ScreenDeps,
    initLocateMessageSeq = 0,
  ) {
    super();
    bindMethods(this);
    this.model = new ConversationVM(channelValue, deps.vm, initLocateMessageSeq);
    this.readingPosition = new Debounce(READING_POSITION_DEBOUNCE_MS, () =>
      this.model.refreshNewMsgCount(),
    );
    this.reminderRender = new Debounce(REMINDER_RENDER_DEBOUNCE_MS, () => this.notifyListener());
    this.model.queryAtBottom = () => this.scroller?.isAtBottom() ?? true;
    this.model.scrollToKeyImpl = (key, align) => this.scroller?.scrollToKey(key, align) ?? false;
    this.model.scrollToBottomImpl = this.scroller
      ? () => this.scroller?.scrollToBottom()
      : undefined;
    this.model.onFirstMessagesLoaded = () => this.onFirstPage();
    this.model.onMessageAppended = () => {
      this.receiptPending = true;
    };
  }

  /** The toast and the confirmation of the page (they live in React). */
  setUI(ui: ScreenUI): void {
    this.ui = ui;
  }

  setScroller(handle: ChatScrollerHandle | null): void {
    this.scroller = handle;
    this.model.scrollToBottomImpl = handle ? () => handle.scrollToBottom() : undefined;
  }

  setInput(input: MessageInputContext): void {
    const first = this.input.mounted === undefined;
    // the draft first, then what waited for the input (a reply's mention, "@TA")
    if (first && this.model.hasDraft()) input.insertText(this.model.draft());
    this.input.attach(input);
  }

  override didMount(): void {
    this.left = false;
    this.model.listen((after) => this.forwardRender(after));
    this.model.didMount();
    // the opening has set it already; setting it again would draw the whole page once more
    if (!this.isOpenChannel()) this.deps.setOpenChannel(this.channelValue);
    const input = this.input.mounted;
    if (input && this.model.hasDraft() && input.text() === "") input.insertText(this.model.draft());
    this.removeUnload = this.deps.onPageUnload(() => this.leave(true));
  }

  override didUnMount(): void {
    this.leave();
    this.removeUnload?.();
    this.removeUnload = undefined;
    this.readingPosition.cancel();
    this.reminderRender.cancel();
    this.model.listen(undefined);
    this.model.didUnMount();
    super.didUnMount();
  }

  /**
   * Reports the unread count, writes the draft and the reading position, clears the open
   * channel. Switching conversations sends the reports a little later, so that they do not hold
   * up the next conversation's first page; a page about to unload sends them at once.
   */
  private leave(unloading = false): void {
    if (this.left) return;
    this.left = true;
    const extra = leaveExtra(
      this.model.messages,
      this.startIndex,
      this.endIndex,
      this.model.conversationLastMessageSeq(),
      // the input comes after the first rows: a screen left before it keeps the draft it had
      this.input.mounted ? this.input.text() : this.model.draft(),
    );
    const report = () => {
      this.model.markUnread();
      this.deps
        .postConversationExtra(this.channelValue, extra)
        .catch((error: unknown) => this.deps.vm.logger.warn("[Conversation] 保存草稿失败", error));
    };
    if (unloading) report();
    else this.deps.later(report, LEAVE_REPORT_DELAY_MS);
    // a conversation opened instead is the open channel already
    if (this.isOpenChannel()) this.deps.setOpenChannel(undefined);
  }

  private isOpenChannel(): boolean {
    const open = this.deps.openChannel();
    return (
      open?.channelID === this.channelValue.channelID &&
      open.channelType === this.channelValue.channelType
    );
  }

  // ---- what the list is given

  /** The row to open at, while the first anchor is pending. */
  initialAnchor(): { key: string; align: "start" | "center" } | undefined {
    return initialAnchor(
      this.model.messages,
      this.model.pendingInitialLocateSeq,
      this.model.unreadBoundarySeq,
    );
  }

  /** The conversation's reminders not done yet. */
  openReminders() {
    return (this.model.currentConversation?.reminders ?? []).filter((r) => !r.done);
  }

  channelTitle(): string {
    return this.deps.channelInfo(this.channelValue)?.title ?? "";
  }

  /** Asked also while a page is read: the view-model asks again once that read has ended. */
  onStartReached(): void {
    if (!this.model.pulldownFinished) void this.model.pulldownMessages();
  }

  onEndReached(): void {
    if (!this.model.loading && this.model.hasMoreBelow()) void this.model.pullupMessages();
  }

  onAtBottomChange(atBottom: boolean): void {
    if (atBottom) this.model.refreshNewMsgCount();
  }

  onVisibleRangeChange(start: number, end: number): void {
    this.startIndex = start;
    this.endIndex = end;
    const messages = this.model.messages;
    const raised = raisedReadingPosition(messages, end, this.model.browseToMessageSeq);
    if (raised !== undefined) {
      this.model.browseToMessageSeq = raised;
      this.readingPosition.poke();
    }
    const reminders = this.model.currentConversation?.reminders ?? [];
    if (markSeenReminders(reminders, messages, start, end)) this.reminderRender.poke();
    this.model.trimToVisibleWindow(start, end);
    if (this.receiptPending) {
      this.receiptPending = false;
      this.reportReceipts();
    }
  }

  private reportReceipts(): void {
    const messages = receiptCandidates(this.model.messages, this.startIndex, this.endIndex);
    if (messages.length > 0) this.deps.addReceiptMessages(this.channelValue, messages);
  }

  private onFirstPage(): void {
    this.receiptPending = true;
    const range = this.scroller?.getVisibleRange();
    if (range) {
      this.startIndex = range[0];
      this.endIndex = range[1];
    }
    const raised = raisedReadingPosition(
      this.model.messages,
      this.endIndex,
      this.model.browseToMessageSeq,
    );
    if (raised !== undefined) {
      this.model.browseToMessageSeq = raised;
      this.readingPosition.poke();
    }
    const conversation = this.model.currentConversation;
    if (conversation) {
      const changed = markRemindersSeenInView(conversation.reminders, this.model.messages, (key) =>
        overlapsViewport(key, this.model.messageContainerId),
      );
      if (changed) {
        conversation.reminders = [...conversation.reminders];
        this.deps.notifyConversationUpdate(conversation);
        this.notifyListener();
      }
    }
    this.receiptPending = false;
    this.reportReceipts();
    this.receiptPending = true;
  }

  async onReminder(reminder: { messageSeq: number }): Promise<void> {
    await this.model.locateMessageBySeq(reminder.messageSeq);
  }

  async onScrollToBottom(): Promise<void> {
    await this.model.onDownArrow();
  }

  // ---- sending from the input

  sendFromInput(submission: InputSubmission): Promise<Message> {
    const target = this.model.currentReplyMessage;
    const content = textContentOf(
      submission,
      target
        ? { message: target.message, authorTitle: this.deps.personInfo(target.fromUID)?.title }
        : undefined,
    );
    if (target) {
      this.model.currentReplyMessage = undefined;
      this.model.currentHandlerType = 0;
    }
    return this.sendMessage(content);
  }

  // ---- drag and drop

  setDragEnter(over: boolean): void {
    if (this.model.fileDragEnter === over) return;
    this.model.fileDragEnter = over;
    this.model.fileDragLeave = !over;
    this.notifyListener();
  }

  dropFile(file: File): void {
    const outcome = dropOutcome(file);
    if (!outcome.ok) {
      this.ui.toast(outcome.error);
      return;
    }
    this.input.drop(outcome.file);
  }

  // ---- the conversation context

  channel(): Channel {
    return this.channelValue;
  }

  vm(): ConversationVM<MessageWrap> {
    return this.model;
  }

  sendMessage(content: MessageContent, channel?: Channel): Promise<Message> {
    return this.model.sendMessage(content, channel ?? this.channelValue);
  }

  /**
   * Forwards one message to every chosen channel, as the selection bar forwards: a fresh
   * content without the original's mention and quote.
   */
  fowardMessageUI(message: MessageWrap): void {
    void this.deps.pickConversations().then((channels) => this.forwardTo([message], channels));
  }

  /** Forwards the checked messages one by one, each to every chosen channel. */
  forwardChecked(channels: Channel[]): Promise<void> {
    return this.forwardTo(this.model.getCheckedMessages(), channels);
  }

  /** Stops at the first failed send and shows its text. */
  private async forwardTo(messages: readonly MessageWrap[], channels: readonly Channel[]) {
    const failure = await forwardMessages(messages, channels, (content, target) =>
      this.sendMessage(content, target),
    );
    if (failure !== undefined) this.ui.toast(failure);
  }

  /** A red-envelope card whose envelope has another card here is not sent twice. */
  resendMessage(message: MessageWrap): void {
    const messages = [...this.model.messagesOfOrigin, ...this.model.getSendingMessages()];
    const other = otherCardOf(message, messages, this.deps.selfUid());
    if (other === "sending") {
      this.ui.toast(ENVELOPE_SENDING);
      return;
    }
    this.model.deleteMessagesFromLocal([message]);
    if (other === "posted") {
      this.ui.toast(ENVELOPE_POSTED);
      return;
    }
    void this.sendMessage(message.content, message.channel);
  }

  scrollToBottom(): void {
    this.model.scrollToBottom();
  }

  insertText(text: string): void {
    this.input.insertText(text);
  }

  editOn(): boolean {
    return this.model.editOn;
  }

  setEditOn(on: boolean): void {
    this.model.editOn = on;
    const selected = this.model.selectMessage;
    if (on && selected) this.model.checkedMessage(selected, true);
  }

  checkeMessage(message: MessageWrap, checked: boolean): void {
    this.model.checkedMessage(message, checked);
  }

  async deleteMessages(messages: MessageWrap[]): Promise<void> {
    await this.model.deleteMessages(messages);
  }

  async deleteMessagesFromLocal(messages: MessageWrap[]): Promise<void> {
    this.model.deleteMessagesFromLocal(messages);
  }

  revokeMessage(message: MessageWrap): Promise<void> {
    return this.model.revokeMessage(message);
  }

  onTapAvatar(uid: string, event: React.MouseEvent): void {
    this.model.selectUID = uid;
    this.avatarMenu = { uid, at: { x: event.clientX, y: event.clientY } };
    this.notifyListener();
  }

  hideAvatarMenu(): void {
    this.avatarMenu = undefined;
    this.notifyListener();
  }

  locateMessage(seq: number): void {
    void this.model.locateMessageBySeq(seq);
  }

  showUser(uid: string): void {
    const group = this.channelValue.channelType === 2 ? this.channelValue : undefined;
    const vercode = group ? this.model.subscriberWithUID(uid)?.orgData.vercode : undefined;
    this.deps.openUserCard(uid, group, typeof vercode === "string" ? vercode : undefined);
  }

  reply(message: MessageWrap, type: number): void {
    if (type !== REPLY_TYPE) return;
    const mention = replyMention(
      message.fromUID,
      this.deps.selfUid(),
      this.deps.personInfo(message.fromUID)?.title,
    );
    if (mention) this.input.addMention(mention.uid, mention.name);
    this.model.currentHandlerType = REPLY_TYPE;
    this.model.currentReplyMessage = message;
    this.deps.later(() => this.input.focus(), REPLY_FOCUS_DELAY_MS);
  }

  closeReply(): void {
    this.model.currentReplyMessage = undefined;
    this.model.currentHandlerType = 0;
  }

  setDragFileCallback(callback: DragFileCallback | undefined): void {
    this.input.setDropTarget(callback);
  }

  showContextMenus(message: MessageWrap, event: React.MouseEvent): void {
    event.preventDefault();
    this.model.selectMessage = message;
    this.messageMenu = { message, at: { x: event.clientX, y: event.clientY } };
    this.notifyListener();
  }

  hideContextMenus(): void {
    this.messageMenu = undefined;
    this.notifyListener();
  }

  /** The input; what is asked of it before it has mounted waits for it. */
  messageInputContext(): MessageInputContext {
    return this.input;
  }

  // ---- the cells' context

  selfUid(): string {
    return this.deps.selfUid();
  }

  personInfo(uid: string): ChannelInfo | undefined {
    return this.deps.personInfo(uid);
  }

  requestPersonInfo(uid: string): void {
    this.deps.requestPersonInfo(uid);
  }

  onChannelInfo(listener: (info: ChannelInfo) => void): () => void {
    return this.deps.onChannelInfo(listener);
  }

  avatarURL(uid: string): string {
    return this.deps.avatarURL(uid);
  }

  localFileURL(path: string): string {
    return this.deps.localFileURL(path);
  }

  imageURL(path: string): string {
    return this.deps.imageURL(path);
  }

  openExternal(url: string): void {
    this.deps.openExternal(url);
  }

  confirm(text: string): Promise<boolean> {
    return this.ui.confirm(text);
  }

  toast(text: string): void {
    this.ui.toast(text);
  }
}

/** Whether the row of `clientMsgNo` overlaps the scrolled area of the list element. */
function overlapsViewport(clientMsgNo: string, containerId: string): boolean {
  const doc = globalThis.document;
  const row = doc?.getElementById(clientMsgNo);
  const viewport = doc?.getElementById(containerId);
  if (!row || !viewport) return false;
  const a = row.getBoundingClientRect();
  const b = viewport.getBoundingClientRect();
  return a.bottom > b.top && a.top < b.bottom;
}

/** Cells and toolbars take the context's operations as plain functions. */
function bindMethods(screen: ConversationScreen): void {
  const self = screen as unknown as Record<string, unknown>;
  for (const name of Object.getOwnPropertyNames(ConversationScreen.prototype)) {
    const value = self[name];
    if (name !== "constructor" && typeof value === "function") self[name] = value.bind(screen);
  }
}
