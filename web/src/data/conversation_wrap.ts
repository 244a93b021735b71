// What the conversation list shows of one conversation.

import type { Conversation } from "../im/managers/conversation";
import type { Message } from "../im/model/message";
import { withVersion, wrapContext, type WrapContext } from "./wrap_context";

export class ConversationWrap {
  constructor(
    readonly conversation: Conversation,
    private readonly context: WrapContext = wrapContext(),
  ) {}

  get channel() {
    return this.conversation.channel;
  }

  get channelInfo() {
    return this.conversation.channelInfo ?? this.context.channelInfo(this.conversation.channel);
  }

  get unread(): number {
    return this.conversation.unread;
  }

  get timestamp(): number {
    return this.conversation.timestamp;
  }

  set timestamp(value: number) {
    this.conversation.timestamp = value;
  }

  get lastMessage(): Message | undefined {
    return this.conversation.lastMessage;
  }

  set lastMessage(message: Message | undefined) {
    this.conversation.lastMessage = message;
  }

  get isMentionMe(): boolean {
    return this.conversation.isMentionMe;
  }

  set isMentionMe(value: boolean) {
    this.conversation.isMentionMe = value;
  }

  reloadIsMentionMe(): void {
    this.conversation.reloadIsMentionMe();
  }

  get remoteExtra() {
    return this.conversation.remoteExtra;
  }

  get reminders() {
    return this.conversation.reminders;
  }

  get simpleReminders() {
    return this.conversation.simpleReminders;
  }

  get extra(): Record<string, unknown> {
    return this.conversation.extra;
  }

  /** The logo's address with the avatar tag, else the channel's default avatar. */
  get avatar(): string {
    const logo = this.channelInfo?.logo;
    if (logo) {
      return withVersion(this.context.imageURL(logo), this.context.avatarTag(this.channel));
    }
    return this.context.avatarChannel(this.channel);
  }

  /** The customer-service category of the channel information's `orgData`. */
  get category(): string {
    const orgData = this.channelInfo?.orgData;
    if (!orgData) return "";
    const category = typeof orgData.category === "string" ? orgData.category : "";
    const agent = typeof orgData.agent_uid === "string" ? orgData.agent_uid : "";
    if (category === "solved") return "solved";
    if (category === "" && agent === "") return "new";
    if (agent !== "" && agent === this.context.loginUID()) return "assignMe";
    if (agent === "") return category;
    return "allAssigned";
  }

  isEqual(other: ConversationWrap | undefined): boolean {
    return !!other && this.conversation.isEqual(other.conversation);
  }
}
