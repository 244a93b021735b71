// The rate-limited way every screen asks for channel information: at most 4 fetches at a time,
// no new try for 60 s after a failure (also when forced), no refetch within 60 s of a success
// unless forced. A fetch the channel manager skips (its own is under way) counts as a success.

import type { Result } from "../lib/result";
import { REDAD } from "../im/client";
import type { Channel } from "../im/model/channel";

export const MAX_CONCURRENT = 4;
export const FAILURE_BACKOFF = 60_000;
export const REVALIDATE_AFTER = 60_000;

export type ChannelInfoFetch = (channel: Channel) => Promise<Result<unknown>>;

export class ChannelInfoQueue {
  private readonly pending = new Set<string>();
  private readonly lastFailure = new Map<string, number>();
  private readonly lastSuccess = new Map<string, number>();
  private readonly queue: Channel[] = [];
  private running = 0;

  constructor(
    private readonly fetch: ChannelInfoFetch,
    private readonly now: () => number = () => Date.now(),
  ) {}

  get runningCount(): number {
    return this.running;
  }

  request(channel: Channel | undefined, force = false): void {
    if (!channel || !channel.channelID) return;
    const key = channel.getChannelKey();
    if (this.pending.has(key)) return;
    const now = this.now();
    const failed = this.lastFailure.get(key);
    if (failed !== undefined && now - failed < FAILURE_BACKOFF) return;
    const succeeded = this.lastSuccess.get(key);
    if (!force && succeeded !== undefined && now - succeeded < REVALIDATE_AFTER) return;
    this.pending.add(key);
    this.queue.push(channel);
    this.pump();
  }

  /** Records a success now (the application filled the cache itself). */
  markFresh(channel: Channel): void {
    const key = channel.getChannelKey();
    this.lastFailure.delete(key);
    this.lastSuccess.set(key, this.now());
  }

  private pump(): void {
    while (this.running < MAX_CONCURRENT && this.queue.length > 0) {
      const channel = this.queue.shift() as Channel;
      this.running++;
      void this.run(channel);
    }
  }

  private async run(channel: Channel): Promise<void> {
    const key = channel.getChannelKey();
    let succeeded: boolean;
    try {
      succeeded = (await this.fetch(channel)).ok;
    } catch {
      succeeded = false;
    }
    if (succeeded) this.markFresh(channel);
    else this.lastFailure.set(key, this.now());
    this.running--;
    this.pending.delete(key);
    this.pump();
  }
}

let shared: ChannelInfoQueue | undefined;

/** The page's queue, over the client's channel manager. */
export function channelInfoQueue(): ChannelInfoQueue {
  shared ??= new ChannelInfoQueue((channel) =>
    REDAD.shared().channelManager.fetchChannelInfo(channel),
  );
  return shared;
}

export function requestChannelInfo(channel: Channel | undefined, force = false): void {
  channelInfoQueue().request(channel, force);
}

export function markChannelInfoFresh(channel: Channel): void {
  channelInfoQueue().markFresh(channel);
}
