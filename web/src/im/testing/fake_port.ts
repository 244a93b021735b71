// A stand-in for the IM client in tests: a real content registry, in-memory channel-information
// and member caches, listener lists a test fires by hand, a conversation list, recorded sends
// and conversation announcements.

import { ConnectStatus } from "../connection/connect_status";
import type { ChannelInfo, Subscriber } from "../managers/channel_info";
import { Conversation, type ConversationAction } from "../managers/conversation";
import type { ConversationRequest } from "../managers/conversation_watch";
import type { Channel } from "../model/channel";
import {
  MessageContentManager,
  registerAppContents,
  registerBuiltinContents,
} from "../model/content_manager";
import { Message, type MessageExtra } from "../model/message";
import type { MessageContent } from "../model/message_content";
import { MessageStatus } from "../model/message_status";
import type { SendackPacket } from "../proto/packets";
import { fail, ok, type Result } from "../../lib/result";
import type {
  ChannelInfoListener,
  ConversationListener,
  ImPort,
  MessageListener,
  MessageStatusListener,
  StatusListener,
  TaskListener,
} from "../port";

export class FakeIm implements ImPort {
  readonly contents = new MessageContentManager();
  readonly infos = new Map<string, ChannelInfo>();
  readonly members = new Map<string, Subscriber[]>();
  readonly messageListeners: MessageListener[] = [];
  readonly statusListeners: MessageStatusListener[] = [];
  readonly commandListeners: MessageListener[] = [];
  readonly infoListeners: ChannelInfoListener[] = [];
  readonly memberListeners: ((channel: Channel) => void)[] = [];
  readonly conversationListeners: ConversationListener[] = [];
  readonly linkListeners: StatusListener[] = [];
  readonly taskListeners: TaskListener[] = [];
  readonly notified: ChannelInfo[] = [];
  readonly conversationEvents: [Conversation, ConversationAction][] = [];
  readonly sent: Message[] = [];
  readonly doneReminderIDs: number[] = [];
  list: Conversation[] = [];
  open: Conversation | undefined;
  uid = "me";
  linkStatus: ConnectStatus = ConnectStatus.Disconnect;
  extras: MessageExtra[] = [];
  /** The clock of sends, in milliseconds. */
  now: () => number = () => Date.now();
  private clientSeq = 0;

  constructor() {
    registerBuiltinContents(this.contents);
    registerAppContents(this.contents);
  }

  loginUID(): string {
    return this.uid;
  }
  connect(uid: string): void {
    this.uid = uid;
  }
  disconnect(): void {}
  setAddressSource(): void {}
  setDeviceId(): void {}
  status(): ConnectStatus {
    return this.linkStatus;
  }
  onStatus(listener: StatusListener): () => void {
    this.linkListeners.push(listener);
    return () => remove(this.linkListeners, listener);
  }

  getMessageContent(type: number): MessageContent {
    return this.contents.getMessageContent(type);
  }
  /** Queues nothing: the send is recorded and handed to the message listeners, as the client does. */
  async send(content: MessageContent, channel: Channel): Promise<Message> {
    const m = new Message();
    m.content = content;
    m.channel = channel;
    m.fromUID = this.uid;
    m.clientSeq = ++this.clientSeq;
    m.clientMsgNo = `send${m.clientSeq}`;
    m.status = MessageStatus.Wait;
    m.timestamp = Math.floor(this.now() / 1000);
    this.sent.push(m);
    for (const l of [...this.messageListeners]) l(m);
    return m;
  }
  addMessageListener(listener: MessageListener): void {
    this.messageListeners.push(listener);
  }
  removeMessageListener(listener: MessageListener): void {
    remove(this.messageListeners, listener);
  }
  addMessageStatusListener(listener: MessageStatusListener): void {
    this.statusListeners.push(listener);
  }
  removeMessageStatusListener(listener: MessageStatusListener): void {
    remove(this.statusListeners, listener);
  }
  addCMDListener(listener: MessageListener): void {
    this.commandListeners.push(listener);
  }
  removeCMDListener(listener: MessageListener): void {
    remove(this.commandListeners, listener);
  }
  async syncMessageExtras(): Promise<Result<MessageExtra[]>> {
    return ok(this.extras);
  }
  /** Hands an acknowledgement to the status listeners. */
  ack(packet: SendackPacket): void {
    for (const l of [...this.statusListeners]) l(packet);
  }

  getChannelInfo(channel: Channel): ChannelInfo | undefined {
    return this.infos.get(channel.getChannelKey());
  }
  async fetchChannelInfo(): Promise<Result<unknown>> {
    return ok(undefined);
  }
  setChannleInfoForCache(info: ChannelInfo): void {
    this.infos.set(info.channel.getChannelKey(), info);
  }
  notifyChannelInfoListeners(info: ChannelInfo): void {
    this.notified.push(info);
    for (const l of [...this.infoListeners]) l(info);
  }
  addChannelInfoListener(listener: ChannelInfoListener): void {
    this.infoListeners.push(listener);
  }
  removeChannelInfoListener(listener: ChannelInfoListener): void {
    remove(this.infoListeners, listener);
  }
  getSubscribes(channel: Channel): Subscriber[] {
    return this.members.get(channel.getChannelKey()) ?? [];
  }
  async syncSubscribes(): Promise<Result<unknown>> {
    return ok(undefined);
  }
  setSubscribes(channel: Channel, members: Subscriber[]): void {
    this.members.set(channel.getChannelKey(), members);
    for (const l of [...this.memberListeners]) l(channel);
  }
  addSubscriberChangeListener(listener: (channel: Channel) => void): void {
    this.memberListeners.push(listener);
  }
  removeSubscriberChangeListener(listener: (channel: Channel) => void): void {
    remove(this.memberListeners, listener);
  }

  conversations(): Conversation[] {
    return this.list;
  }
  findConversation(channel: Channel): Conversation | undefined {
    return this.list.find((c) => c.channel.isEqual(channel));
  }
  createEmptyConversation(channel: Channel): Conversation {
    const conversation = new Conversation();
    conversation.channel = channel;
    this.list.push(conversation);
    return conversation;
  }
  removeConversation(channel: Channel): void {
    this.list = this.list.filter((c) => !c.channel.isEqual(channel));
  }
  /** The answer's values, copied into the conversations held (the extra unless older). */
  async mergeConversations(
    request: (request: ConversationRequest) => Promise<Conversation[]>,
  ): Promise<Result<void>> {
    let answer: Conversation[];
    try {
      answer = await request({
        removedSince: () => false,
        closedSince: () => false,
        answerFromStore: () => {},
      });
    } catch (error) {
      return fail(String(error));
    }
    for (const c of answer) {
      const held = this.findConversation(c.channel);
      if (!held) {
        this.list.push(c);
        this.conversationEvents.push([c, 0]);
        continue;
      }
      held.lastMessage = c.lastMessage;
      held.unread = c.unread;
      held.timestamp = c.timestamp;
      if (c.remoteExtra.version >= held.remoteExtra.version) held.remoteExtra = c.remoteExtra;
      this.notifyConversationListeners(held, 1);
    }
    return ok(undefined);
  }
  async syncConversations(): Promise<Result<Conversation[]>> {
    return ok(this.list);
  }
  setOpenConversation(conversation: Conversation | undefined): void {
    this.open = conversation;
  }
  notifyConversationListeners(conversation: Conversation, action: ConversationAction): void {
    this.conversationEvents.push([conversation, action]);
    for (const l of [...this.conversationListeners]) l(conversation, action);
  }
  addConversationListener(listener: ConversationListener): void {
    this.conversationListeners.push(listener);
  }
  removeConversationListener(listener: ConversationListener): void {
    remove(this.conversationListeners, listener);
  }
  onConversationsDropped(): () => void {
    return () => {};
  }

  addTaskListener(listener: TaskListener): void {
    this.taskListeners.push(listener);
  }
  removeTaskListener(listener: TaskListener): void {
    remove(this.taskListeners, listener);
  }
  async doneReminders(ids: number[]): Promise<Result<void>> {
    this.doneReminderIDs.push(...ids);
    return ok(undefined);
  }
}

function remove<T>(list: T[], item: T): void {
  const at = list.indexOf(item);
  if (at >= 0) list.splice(at, 1);
}
