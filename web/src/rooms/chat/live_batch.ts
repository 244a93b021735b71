// The room chat's live messages gathered for one render. A busy room sends dozens a second;
// the list takes them in at most every `LIVE_BATCH_MS` (a message waits a quarter of a second
// at most), so each batch costs one render, one layout and one follow of the bottom instead of
// one per message. What waits is cut as the list is (the newest `MAX_MESSAGES` by sequence), so
// a page whose timers the web view holds back keeps no more than the list would.

import { keepNewest, MAX_MESSAGES } from "./chat_list";
import type { ChatMsg } from "./chat_message";

export const LIVE_BATCH_MS = 250;

export interface BatchTimers {
  set(run: () => void, ms: number): unknown;
  clear(id: unknown): void;
}

const pageTimers: BatchTimers = {
  set: (run, ms) => setTimeout(run, ms),
  clear: (id) => clearTimeout(id as ReturnType<typeof setTimeout>),
};

export class LiveBatch {
  private waiting: ChatMsg[] = [];
  private timer: unknown;

  constructor(
    private readonly take: (batch: readonly ChatMsg[]) => void,
    private readonly timers: BatchTimers = pageTimers,
  ) {}

  push(msg: ChatMsg): void {
    this.waiting.push(msg);
    // cut now and then rather than on every push: the list keeps only the newest anyway
    if (this.waiting.length >= 2 * MAX_MESSAGES) this.waiting = keepNewest(this.waiting);
    this.timer ??= this.timers.set(() => this.flush(), LIVE_BATCH_MS);
  }

  /** Hands over what waits (the timer's turn). */
  flush(): void {
    if (this.timer !== undefined) this.timers.clear(this.timer);
    this.timer = undefined;
    if (this.waiting.length === 0) return;
    const batch = this.waiting;
    this.waiting = [];
    this.take(batch);
  }

  /** Drops what waits (the panel's room changed or it went away). */
  cancel(): void {
    if (this.timer !== undefined) this.timers.clear(this.timer);
    this.timer = undefined;
    this.waiting = [];
  }

  get size(): number {
    return this.waiting.length;
  }
}
