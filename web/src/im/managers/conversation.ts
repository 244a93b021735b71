// A recent conversation as the conversation list holds it.

import { Channel } from "../model/channel";
import type { Message } from "../model/message";
import type { ChannelInfo } from "./channel_info";
import { simpleRemindersOf, type Reminder } from "./reminder";

export const ConversationAction = { add: 0, update: 1, remove: 2 } as const;
export type ConversationAction = (typeof ConversationAction)[keyof typeof ConversationAction];

/** What a conversation reads from the client: the signed-in user and the channel cache. */
export interface ConversationContext {
  loginUID(): string;
  channelInfo(channel: Channel): ChannelInfo | undefined;
}

export class ConversationExtra {
  channel: Channel;
  /** The last `messageSeq` the user has seen. */
  browseTo = 0;
  keepMessageSeq = 0;
  keepOffsetY = 0;
  draft = "";
  version = 0;

  constructor(channel = new Channel("", 0)) {
    this.channel = channel;
  }
}

export class Conversation {
  channel = new Channel("", 0);
  unread = 0;
  /** Seconds since 1970 of the latest activity. */
  timestamp = 0;
  lastMessage: Message | undefined;
  extra: Record<string, unknown> = {};
  /** Set by the conversation manager when the conversation enters its list. */
  context: ConversationContext | undefined;
  private extraValue: ConversationExtra | undefined;
  private reminderList: Reminder[] = [];
  private simple: Reminder[] = [];
  private mentionMe: boolean | undefined;

  get remoteExtra(): ConversationExtra {
    this.extraValue ??= new ConversationExtra(this.channel);
    return this.extraValue;
  }

  set remoteExtra(extra: ConversationExtra) {
    this.extraValue = extra;
  }

  get reminders(): Reminder[] {
    return this.reminderList;
  }

  /** Setting the reminders also sets the simple reminders. */
  set reminders(reminders: Reminder[]) {
    this.reminderList = reminders;
    this.simple = simpleRemindersOf(reminders);
  }

  get simpleReminders(): Reminder[] {
    return this.simple;
  }

  /** Whether the last message mentions everybody or the signed-in user (computed once). */
  get isMentionMe(): boolean {
    if (this.mentionMe === undefined) this.reloadIsMentionMe();
    return this.mentionMe ?? false;
  }

  set isMentionMe(value: boolean) {
    this.mentionMe = value;
  }

  reloadIsMentionMe(): void {
    const mention = this.lastMessage?.content.mention;
    const uid = this.context?.loginUID() ?? "";
    this.mentionMe = !!mention && (mention.all || (uid !== "" && mention.uids.includes(uid)));
  }

  /** Unread counted from the last seen sequence number when the server knows it. */
  get logicUnread(): number {
    const browseTo = this.extraValue?.browseTo ?? 0;
    const lastSeq = this.lastMessage?.messageSeq ?? 0;
    if (browseTo > 0 && browseTo <= lastSeq) return lastSeq - browseTo;
    return this.unread;
  }

  get channelInfo(): ChannelInfo | undefined {
    return this.context?.channelInfo(this.channel);
  }

  isEqual(other: Conversation | undefined): boolean {
    return !!other && other.channel.getChannelKey() === this.channel.getChannelKey();
  }
}
