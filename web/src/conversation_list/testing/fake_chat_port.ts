// A chat port over the fake IM client, for the list's tests and benchmarks: every call is
// recorded, the sync answers what `synced` holds.

import { ConversationWrap } from "../../data/conversation_wrap";
import type { WrapContext } from "../../data/wrap_context";
import { ChannelInfo } from "../../im/managers/channel_info";
import {
  Conversation,
  type ConversationAction,
  type ConversationContext,
} from "../../im/managers/conversation";
import { Channel } from "../../im/model/channel";
import { MessageText } from "../../im/model/contents/basic";
import { Message } from "../../im/model/message";
import { ConnectStatus } from "../../im/connection/connect_status";
import { FakeIm } from "../../im/testing/fake_port";
import { ok, type Result } from "../../lib/result";
import type { ChatPort } from "../chat_port";

export class FakeChatPort implements ChatPort {
  readonly requested: string[] = [];
  readonly calls: string[] = [];
  synced: Result<Conversation[]> = ok([]);
  failOffset = false;
  private readonly deleteListeners = new Set<(m: Message, last: Message | undefined) => void>();

  readonly context: ConversationContext & WrapContext = {
    loginUID: () => "me",
    channelInfo: (channel) => this.infos.get(channel.getChannelKey()),
    imageURL: (path) => path,
    avatarTag: () => "",
    avatarChannel: () => "",
  };

  constructor(readonly im: FakeIm = new FakeIm()) {
    im.uid = "me";
    im.linkStatus = ConnectStatus.Connected;
    im.syncConversations = async () => this.synced;
  }

  get infos(): Map<string, ChannelInfo> {
    return this.im.infos;
  }

  set connected(on: boolean) {
    this.im.linkStatus = on ? ConnectStatus.Connected : ConnectStatus.Disconnect;
  }

  selfUid = () => "me";
  requestChannelInfo = (channel: Channel) => {
    this.requested.push(channel.getChannelKey());
  };
  notifyConversation(conversation: Conversation, action: ConversationAction) {
    this.im.notifyConversationListeners(conversation, action);
  }
  notifyChannelInfo(info: ChannelInfo) {
    this.im.notifyChannelInfoListeners(info);
  }
  onMessageDeleted(listener: (m: Message, last: Message | undefined) => void) {
    this.deleteListeners.add(listener);
    return () => this.deleteListeners.delete(listener);
  }
  notifyMessageDeleted(m: Message, last: Message | undefined) {
    for (const l of [...this.deleteListeners]) l(m, last);
  }
  becomeConnected() {
    this.connected = true;
    for (const l of [...this.im.linkListeners]) l(ConnectStatus.Connected, 0);
  }
  wrap = (conversation: Conversation) => new ConversationWrap(conversation, this.context);
  filterText = (text: string) => text.replaceAll("坏词", "**");
  refreshMenus = () => {
    this.calls.push("refreshMenus");
  };
  clearOffset = async (conversation: Conversation) => {
    this.calls.push(
      `offset ${conversation.channel.getChannelKey()} ${conversation.lastMessage?.messageSeq ?? 0}`,
    );
    if (this.failOffset) throw new Error("offline");
  };
  clearChannelMessages = (channel: Channel) => {
    this.calls.push(`clearChannelMessages ${channel.getChannelKey()}`);
  };
  deleteStoredMessages = async (channel: Channel) => {
    this.calls.push(`deleteStored ${channel.getChannelKey()}`);
  };

  /** Sets a channel's information (title, flags, display name). */
  info(
    channel: Channel,
    fields: Partial<Pick<ChannelInfo, "title" | "top" | "mute">> = {},
  ): ChannelInfo {
    const info = new ChannelInfo();
    info.channel = channel;
    info.title = fields.title ?? channel.channelID;
    info.top = fields.top ?? false;
    info.mute = fields.mute ?? false;
    info.orgData = { displayName: info.title };
    this.infos.set(channel.getChannelKey(), info);
    return info;
  }
}

export interface ConversationSpec {
  id: string;
  type?: number;
  timestamp?: number;
  text?: string;
  from?: string;
  seq?: number;
  unread?: number;
  extraTop?: number;
  draft?: string;
}

let clientNo = 0;

export function textMessage(channel: Channel, text: string, from = "", seq = 0): Message {
  const m = new Message();
  m.channel = channel;
  m.content = new MessageText(text);
  m.fromUID = from;
  m.messageSeq = seq;
  m.clientMsgNo = `c${++clientNo}`;
  return m;
}

export function conversation(port: FakeChatPort, spec: ConversationSpec): Conversation {
  const c = new Conversation();
  c.channel = new Channel(spec.id, spec.type ?? 1);
  c.context = port.context;
  c.timestamp = spec.timestamp ?? 0;
  c.unread = spec.unread ?? 0;
  if (spec.text !== undefined) {
    c.lastMessage = textMessage(c.channel, spec.text, spec.from ?? "", spec.seq ?? 0);
  }
  if (spec.extraTop !== undefined) c.extra.top = spec.extraTop;
  if (spec.draft !== undefined) c.remoteExtra.draft = spec.draft;
  return c;
}
