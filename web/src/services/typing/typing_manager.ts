// Who is typing in which channel: a record lives 8 s after the last typing command, or until a
// message arrives in its channel. Listeners hear (channel, true) when someone starts and
// (channel, false) when the record goes away.

import { Channel } from "../../im/model/channel";
import { Message } from "../../im/model/message";
import { modelContext } from "../../im/model/model_context";
import { TypingContent } from "./typing_content";

export const TYPING_LIFETIME_MS = 8000;

export interface TypingRecord {
  fromUID: string;
  fromName: string;
}

export type TypingListener = (channel: Channel, typing: boolean) => void;

interface Entry extends TypingRecord {
  timer: ReturnType<typeof setTimeout>;
}

export class TypingManager {
  private static instance: TypingManager | undefined;

  static get shared(): TypingManager {
    TypingManager.instance ??= new TypingManager(() => modelContext().selfUid());
    return TypingManager.instance;
  }

  private readonly typingMap = new Map<string, Entry>();
  private readonly listeners: TypingListener[] = [];

  constructor(
    private readonly selfUid: () => string | undefined,
    private readonly now: () => number = Date.now,
  ) {}

  addTyping(channel: Channel, fromUID: string, fromName: string): void {
    if (fromUID === this.selfUid()) return;
    const key = channel.getChannelKey();
    const existing = this.typingMap.get(key);
    if (existing) {
      clearTimeout(existing.timer);
      existing.timer = this.startTimer(channel);
      return;
    }
    this.typingMap.set(key, { fromUID, fromName, timer: this.startTimer(channel) });
    this.notify(channel, true);
  }

  removeTyping(channel: Channel): void {
    const key = channel.getChannelKey();
    const entry = this.typingMap.get(key);
    if (entry) clearTimeout(entry.timer);
    this.typingMap.delete(key);
    this.notify(channel, false);
  }

  hasTyping(channel: Channel): boolean {
    return this.typingMap.has(channel.getChannelKey());
  }

  getTyping(channel: Channel): TypingRecord | undefined {
    const entry = this.typingMap.get(channel.getChannelKey());
    return entry && { fromUID: entry.fromUID, fromName: entry.fromName };
  }

  /** The pseudo-message of the channel's typer, or none when nobody types. */
  getFakeTypingMessage(channel: Channel): Message | undefined {
    const record = this.getTyping(channel);
    if (!record) return undefined;
    const message = new Message();
    message.channel = new Channel(channel.channelID, channel.channelType);
    message.timestamp = this.now() / 1000;
    message.fromUID = record.fromUID;
    message.clientMsgNo = record.fromUID;
    message.content = new TypingContent(record.fromUID, record.fromName);
    return message;
  }

  addTypingListener(listener: TypingListener): void {
    this.listeners.push(listener);
  }

  removeTypingListener(listener: TypingListener): void {
    const at = this.listeners.indexOf(listener);
    if (at >= 0) this.listeners.splice(at, 1);
  }

  private startTimer(channel: Channel): ReturnType<typeof setTimeout> {
    return setTimeout(() => this.removeTyping(channel), TYPING_LIFETIME_MS);
  }

  private notify(channel: Channel, typing: boolean): void {
    for (const listener of [...this.listeners]) listener(channel, typing);
  }
}
