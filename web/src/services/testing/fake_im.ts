// A small stand-in for the IM client in the data layer's tests: a real content registry, an
// in-memory channel-information cache, listener lists and a conversation list.

import type { ChannelInfo } from "../../im/managers/channel_info";
import type { Conversation, ConversationAction } from "../../im/managers/conversation";
import type { Channel } from "../../im/model/channel";
import {
  MessageContentManager,
  registerAppContents,
  registerBuiltinContents,
} from "../../im/model/content_manager";
import type { MessageContent } from "../../im/model/message_content";
import type {
  ChannelInfoListener,
  ImPort,
  MessageListener,
  MessageStatusListener,
} from "../im_port";

export class FakeIm implements ImPort {
  readonly contents = new MessageContentManager();
  readonly infos = new Map<string, ChannelInfo>();
  readonly messageListeners: MessageListener[] = [];
  readonly statusListeners: MessageStatusListener[] = [];
  readonly commandListeners: MessageListener[] = [];
  readonly infoListeners: ChannelInfoListener[] = [];
  readonly notified: ChannelInfo[] = [];
  readonly conversationEvents: [Conversation, ConversationAction][] = [];
  list: Conversation[] = [];
  uid = "me";

  constructor() {
    registerBuiltinContents(this.contents);
    registerAppContents(this.contents);
  }

  loginUID(): string {
    return this.uid;
  }
  getMessageContent(type: number): MessageContent {
    return this.contents.getMessageContent(type);
  }
  getChannelInfo(channel: Channel): ChannelInfo | undefined {
    return this.infos.get(channel.getChannelKey());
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
  conversations(): Conversation[] {
    return this.list;
  }
  findConversation(channel: Channel): Conversation | undefined {
    return this.list.find((c) => c.channel.isEqual(channel));
  }
  removeConversation(channel: Channel): void {
    this.list = this.list.filter((c) => !c.channel.isEqual(channel));
  }
  addConversation(conversation: Conversation): void {
    this.list.push(conversation);
    this.conversationEvents.push([conversation, 0]);
  }
  notifyConversationListeners(conversation: Conversation, action: ConversationAction): void {
    this.conversationEvents.push([conversation, action]);
  }
}

function remove<T>(list: T[], item: T): void {
  const at = list.indexOf(item);
  if (at >= 0) list.splice(at, 1);
}
