// Batches the read reports of received messages per channel and hands them to the provider
// every flush interval. The channel is kept beside its pending list, so ids holding "-" are
// reported as they are.

import type { Logger } from "../../lib/log";
import type { Provider } from "../config";
import { ListenerList } from "../listener_list";
import type { Channel } from "../model/channel";
import type { Message } from "../model/message";

export type ReceiptListener = (channel: Channel, messages: Message[]) => void;

interface Pending {
  channel: Channel;
  messages: Message[];
}

export class ReceiptManager {
  private readonly pending = new Map<string, Pending>();
  private readonly listeners = new ListenerList<ReceiptListener>();
  private timer: ReturnType<typeof setInterval> | undefined;

  constructor(
    private readonly provider: Provider,
    private readonly log: Logger,
  ) {}

  /** Starts the flush timer (once, with the interval fixed at creation). */
  start(interval: number): void {
    if (this.timer !== undefined) return;
    this.timer = setInterval(() => void this.flush(), interval);
  }

  stop(): void {
    clearInterval(this.timer);
    this.timer = undefined;
  }

  /** Queues the messages not yet marked read for the channel's next report. */
  addReceiptMessages(channel: Channel, messages: Message[]): void {
    if (messages.length === 0) return;
    const key = channel.getChannelKey();
    let entry = this.pending.get(key);
    if (!entry) {
      entry = { channel, messages: [] };
      this.pending.set(key, entry);
    }
    for (const message of messages) {
      if (!message.remoteExtra.readed) entry.messages.push(message);
    }
  }

  /** The messages still to be reported for a channel. */
  pendingOf(channel: Channel): readonly Message[] {
    return this.pending.get(channel.getChannelKey())?.messages ?? [];
  }

  /** One report per channel with pending messages; resolves when every report has answered. */
  async flush(): Promise<void> {
    const reports: Promise<void>[] = [];
    for (const [key, entry] of this.pending) {
      const snapshot = entry.messages.slice();
      if (snapshot.length === 0) continue;
      const callback = this.provider.messageReadedCallback;
      if (!callback) {
        this.log.error("没有设置REDAD.shared().config.provider.messageReadedCallback");
        return;
      }
      reports.push(this.report(key, entry, snapshot, callback));
    }
    await Promise.all(reports);
  }

  addListener(listener: ReceiptListener): void {
    this.listeners.add(listener);
  }

  removeListener(listener: ReceiptListener): void {
    this.listeners.remove(listener);
  }

  private async report(
    key: string,
    entry: Pending,
    snapshot: Message[],
    callback: NonNullable<Provider["messageReadedCallback"]>,
  ): Promise<void> {
    try {
      await callback(entry.channel, snapshot);
    } catch (error) {
      // kept pending: the next tick reports them again
      this.log.warn("上报已读失败", error instanceof Error ? error.message : String(error));
      return;
    }
    for (const message of snapshot) {
      const at = entry.messages.findIndex((m) => m.clientMsgNo === message.clientMsgNo);
      if (at >= 0) entry.messages.splice(at, 1);
    }
    if (entry.messages.length === 0 && this.pending.get(key) === entry) this.pending.delete(key);
    this.listeners.call(entry.channel, snapshot);
  }
}
