// The view-model of the chat page's conversation list: the user's conversations in list order,
// kept current from the conversation manager's events, channel information and deletions.

import { ConversationWrap } from "../data/conversation_wrap";
import { isSameMessage } from "../data/message_identity";
import { ProviderListener } from "../data/provider_listener";
import { ConversationAction, type Conversation } from "../im/managers/conversation";
import { ConnectStatus } from "../im/connection/connect_status";
import type { ChannelInfo } from "../im/managers/channel_info";
import { ChannelTypeLive, type Channel } from "../im/model/channel";
import type { Message } from "../im/model/message";
import { consoleLogger } from "../lib/log";
import type { ChatPort, Unsubscribe } from "./chat_port";
import { sortConversations } from "./sort";

const log = consoleLogger("【ChatVM】");

/** Reads and writes the list's scroll offset around a re-render that re-sorts. */
export interface ScrollKeeper {
  read(): number | undefined;
  write(offset: number): void;
}

export const CONVERSATION_LIST_ID = "vn-conversationlist";

export class ChatVM extends ProviderListener {
  private list: ConversationWrap[] = [];
  /** Set by events that re-sort: the list is sorted once when it is next read. */
  private sortPending = false;
  selectedConversation: ConversationWrap | undefined;
  loading = true;
  /** Counts the lists loaded: the list view asks again for every row's information on each. */
  listVersion = 0;
  readonly conversationListID = CONVERSATION_LIST_ID;
  private showSearch = false;
  private showAdd = false;
  private readonly stops: Unsubscribe[] = [];
  /** The list's scroll offset as read in the current task (reading it may lay the page out). */
  private offsetOfTask: { offset: number | undefined } | undefined;

  constructor(
    private readonly port: ChatPort,
    private readonly scroll: ScrollKeeper = { read: () => undefined, write: () => {} },
  ) {
    super();
  }

  /** The list in order: the events of one task are sorted in together, when it is read. */
  get conversations(): ConversationWrap[] {
    if (this.sortPending) {
      this.sortPending = false;
      sortConversations(this.list);
    }
    return this.list;
  }
  set conversations(list: ConversationWrap[]) {
    this.list = list;
    this.sortPending = false;
  }

  /** The last clicked row. */
  selectConversation(wrap: ConversationWrap): void {
    this.selectedConversation = wrap;
  }

  setShowGlobalSearch(value: boolean): void {
    this.showGlobalSearch = value;
  }

  setShowAddPopover(value: boolean): void {
    this.showAddPopover = value;
  }

  get showGlobalSearch(): boolean {
    return this.showSearch;
  }
  set showGlobalSearch(value: boolean) {
    this.showSearch = value;
    this.notifyListener();
  }
  get showAddPopover(): boolean {
    return this.showAdd;
  }
  set showAddPopover(value: boolean) {
    this.showAdd = value;
    this.notifyListener();
  }

  override didMount(): void {
    const { im } = this.port;
    if (im.status() === ConnectStatus.Connected) void this.reloadRequestConversationList();
    this.stops.push(
      im.onStatus((status) => {
        if (status === ConnectStatus.Connected) void this.reloadRequestConversationList();
      }),
    );
    const onConversation = (c: Conversation, action: ConversationAction) =>
      this.onConversation(c, action);
    im.addConversationListener(onConversation);
    this.stops.push(() => im.removeConversationListener(onConversation));
    const onInfo = (info: ChannelInfo) => this.onChannelInfo(info);
    im.addChannelInfoListener(onInfo);
    this.stops.push(() => im.removeChannelInfoListener(onInfo));
    this.stops.push(this.port.onMessageDeleted((m, last) => this.onMessageDeleted(m, last)));
  }

  override didUnMount(): void {
    for (const stop of this.stops.splice(0)) stop();
    super.didUnMount();
  }

  async reloadRequestConversationList(): Promise<void> {
    const answer = await this.port.im.syncConversations();
    this.loading = false;
    if (!answer.ok) {
      log.warn("同步最近会话失败", answer.error);
      this.notifyListener();
      return;
    }
    const wraps: ConversationWrap[] = [];
    for (const conversation of answer.value) {
      if (conversation.channel.channelType === ChannelTypeLive) continue;
      wraps.push(this.port.wrap(conversation));
    }
    this.conversations = this.sortConversations(wraps);
    this.listVersion += 1;
    this.notifyListener();
    this.port.refreshMenus();
  }

  sortConversations(list?: ConversationWrap[]): ConversationWrap[] {
    return sortConversations(list ?? this.conversations);
  }

  findConversation(channel: Channel): ConversationWrap | undefined {
    return this.list.find((w) => w.channel.isEqual(channel));
  }

  removeConversation(channel: Channel): void {
    const before = this.conversations.length;
    this.conversations = this.conversations.filter((w) => !w.channel.isEqual(channel));
    if (this.conversations.length !== before) this.notifyListener();
  }

  /**
   * Clears a conversation's history: the server's clearing point first; then the row, the open
   * conversation if it is this one, and the stored messages (also when it is not open, so that
   * reopening it does not bring the old messages back from the store).
   */
  async clearMessages(channel: Channel): Promise<void> {
    const asked = this.findConversation(channel);
    if (!asked) return;
    try {
      await this.port.clearOffset(asked.conversation);
    } catch (error) {
      log.warn("清空聊天记录失败", error);
      return;
    }
    // The row as it stands now: an update or a reload while the clearing point was set may
    // have put another wrap, or another conversation, in the place of the one asked about.
    const wrap = this.findConversation(channel) ?? asked;
    wrap.lastMessage = undefined;
    wrap.conversation.unread = 0;
    // A new wrap, so that the memoised row draws the emptied conversation.
    this.conversations = this.conversations.map((w) =>
      w === wrap ? this.port.wrap(wrap.conversation) : w,
    );
    this.port.clearChannelMessages(channel);
    this.port
      .deleteStoredMessages(channel)
      .catch((error: unknown) => log.warn("删除本地消息失败", error));
    this.sortConversations();
    this.notifyListener();
    this.port.refreshMenus();
  }

  private onConversation(conversation: Conversation, action: ConversationAction): void {
    if (!conversation.channelInfo) this.port.requestChannelInfo(conversation.channel);
    switch (action) {
      case ConversationAction.add: {
        if (conversation.channel.channelType === ChannelTypeLive) return;
        this.conversations = [this.port.wrap(conversation), ...this.conversations];
        this.notifyListener();
        return;
      }
      case ConversationAction.update: {
        // the list holds no live room (neither its adds nor its reloads take one in)
        if (conversation.channel.channelType === ChannelTypeLive) return;
        const at = this.list.findIndex((w) => w.channel.isEqual(conversation.channel));
        if (at < 0) return;
        const next = [...this.list];
        next[at] = this.port.wrap(conversation);
        this.list = next;
        this.sortPending = true;
        const offset = this.scrollOffset();
        this.notifyListener(offset === undefined ? undefined : () => this.scroll.write(offset));
        return;
      }
      case ConversationAction.remove:
        this.removeConversation(conversation.channel);
        return;
    }
  }

  /** The scroll offset, read once per task: the updates of a burst re-render together. */
  private scrollOffset(): number | undefined {
    if (!this.offsetOfTask) {
      this.offsetOfTask = { offset: this.scroll.read() };
      queueMicrotask(() => (this.offsetOfTask = undefined));
    }
    return this.offsetOfTask.offset;
  }

  private onChannelInfo(info: ChannelInfo): void {
    const wrap = this.findConversation(info.channel);
    if (!wrap) return;
    wrap.extra.top = info.top ? 1 : 0;
    this.list = [...this.list];
    this.sortPending = true;
    this.notifyListener();
  }

  private onMessageDeleted(deleted: Message, last: Message | undefined): void {
    const wrap = this.findConversation(deleted.channel);
    // the last message of the stored list has no client number: its id or sequence tells it
    if (!wrap?.lastMessage || !isSameMessage(wrap.lastMessage, deleted)) return;
    wrap.lastMessage = last;
    this.port.im.notifyConversationListeners(wrap.conversation, ConversationAction.update);
  }
}
