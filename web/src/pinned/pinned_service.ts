// The pinned messages of every channel: one stored copy per channel in local storage (the list
// and the list's version), kept current by this client's own pin, unpin and clear requests and
// by synchronising with the service. Listeners hear of every channel whose list changed.

import type { Logger } from "../lib/log";
import type { Channel } from "../im/model/channel";
import { ChannelTypeGroup } from "../im/model/channel";
import { GroupRole } from "../data/constants";
import { mergePinnedSync, type PinnedEntry } from "./pinned_entry";

export const NOT_SYNCED_YET = "该消息尚未同步完成，请稍后再试";

/** What a pin needs of a message. */
export interface PinnableMessage {
  messageID: string;
  messageSeq: number;
  channel: Channel;
  fromUID: string;
  contentType: number;
  /** The text of a text message, else the content's digest. */
  pinnedText: string;
}

export interface PinnedStore {
  getItem(key: string): string | null;
  setItem(key: string, value: string): void;
}

export interface PinnedServiceDeps {
  post(path: string, body: Record<string, unknown>): Promise<unknown>;
  store: PinnedStore;
  selfUid(): string;
  selfName(): string;
  /** The signed-in user's role in a group, from the cached member record. */
  myGroupRole(channel: Channel): number | undefined;
  now(): number;
  logger: Logger;
}

export type PinnedListener = (channel: Channel) => void;

/** The refusal of a pin before any request (shaped like a service rejection). */
export class PinRefused extends Error {
  readonly status = 400;
  constructor(readonly msg: string) {
    super(msg);
  }
}

const listKey = (c: Channel) => `vn_pinned_messages_${c.channelType}_${c.channelID}`;
const versionKey = (c: Channel) => `vn_pinned_version_${c.channelType}_${c.channelID}`;

function readList(text: string | null): PinnedEntry[] {
  if (!text) return [];
  try {
    const parsed: unknown = JSON.parse(text);
    return Array.isArray(parsed) ? (parsed as PinnedEntry[]) : [];
  } catch {
    return [];
  }
}

export class PinnedService {
  private readonly listeners: PinnedListener[] = [];

  constructor(private readonly deps: PinnedServiceDeps) {}

  addListener(fn: PinnedListener): void {
    if (!this.listeners.includes(fn)) this.listeners.push(fn);
  }

  removeListener(fn: PinnedListener): void {
    const at = this.listeners.indexOf(fn);
    if (at >= 0) this.listeners.splice(at, 1);
  }

  /** Everyone outside groups; in a group its owner and managers. */
  checkPinnedPermission(channel: Channel): boolean {
    if (channel.channelType !== ChannelTypeGroup) return true;
    const role = this.deps.myGroupRole(channel);
    return role === GroupRole.owner || role === GroupRole.manager;
  }

  getPinnedMessages(channel: Channel): PinnedEntry[] {
    return readList(this.deps.store.getItem(listKey(channel)));
  }

  isMessagePinned(message: Pick<PinnableMessage, "messageID" | "channel">): boolean {
    return this.getPinnedMessages(message.channel).some((e) => e.messageId === message.messageID);
  }

  storedVersion(channel: Channel): number {
    const n = Number.parseInt(this.deps.store.getItem(versionKey(channel)) ?? "", 10);
    return Number.isFinite(n) ? n : 0;
  }

  /** Pins an unpinned message, unpins a pinned one; a message without its sequence is refused. */
  async togglePinnedMessage(message: PinnableMessage): Promise<void> {
    if (!(message.messageSeq > 0)) throw new PinRefused(NOT_SYNCED_YET);
    const channel = message.channel;
    await this.deps.post("message/pinned", {
      message_id: message.messageID,
      message_seq: message.messageSeq,
      channel_id: channel.channelID,
      channel_type: channel.channelType,
    });
    const list = this.getPinnedMessages(channel);
    if (list.some((e) => e.messageId === message.messageID)) {
      this.save(
        channel,
        list.filter((e) => e.messageId !== message.messageID),
      );
    } else {
      this.save(channel, [
        ...list,
        {
          messageId: message.messageID,
          messageSeq: message.messageSeq,
          channelId: channel.channelID,
          channelType: channel.channelType,
          pinnedAt: this.deps.now(),
          version: this.storedVersion(channel) + 1,
          content: message.pinnedText,
          contentType: message.contentType,
          fromUID: message.fromUID,
          pinnedByUID: this.deps.selfUid(),
          pinnedByName: this.deps.selfName(),
        },
      ]);
    }
    await this.syncPinnedMessages(channel).catch(() => undefined);
  }

  /** Asks the service for the changes since `version` (else the stored one) and merges them. */
  async syncPinnedMessages(channel: Channel, version?: number): Promise<unknown> {
    let answer: unknown;
    try {
      answer = await this.deps.post("message/pinned/sync", {
        version: version ?? this.storedVersion(channel),
        channel_id: channel.channelID,
        channel_type: channel.channelType,
      });
    } catch (error) {
      this.deps.logger.warn("同步置顶消息失败", error);
      throw error;
    }
    const merged = mergePinnedSync(this.getPinnedMessages(channel), answer, this.deps.now());
    if (merged.version !== undefined)
      this.deps.store.setItem(versionKey(channel), String(merged.version));
    if (merged.entries) this.save(channel, merged.entries);
    return answer;
  }

  async clearAllPinnedMessages(channel: Channel): Promise<void> {
    try {
      await this.deps.post("message/pinned/clear", {
        channel_id: channel.channelID,
        channel_type: channel.channelType,
      });
    } catch (error) {
      this.deps.logger.warn("清空置顶消息失败", error);
      throw error;
    }
    this.deps.store.setItem(versionKey(channel), "0");
    this.save(channel, []);
  }

  /** The pinned-message commands synchronise the command message's channel. */
  handlePinnedMessageSync(command: { channel: Channel }): void {
    this.syncPinnedMessages(command.channel).catch(() => undefined);
  }

  /** Writes the list when its text changed, then tells the listeners. */
  private save(channel: Channel, entries: PinnedEntry[]): void {
    const text = JSON.stringify(entries);
    if (this.deps.store.getItem(listKey(channel)) === text) return;
    this.deps.store.setItem(listKey(channel), text);
    for (const listener of [...this.listeners]) {
      try {
        listener(channel);
      } catch (error) {
        this.deps.logger.error("置顶消息监听出错", error);
      }
    }
  }
}
