// Hands the packets of the received messages to a handler in order, in slices of a time budget.
// A message is only queued where it arrives: the socket's message event returns at once, and the
// packets are split and handled on a later task, as many as fit in the budget, the rest on the
// task after. A burst of many small messages (each its own event, which the engine may run back
// to back without painting) and one message of many packets both leave the page in slices.
//
// Every message is queued with the socket it came from. When the socket changes, the old one's
// stream ends: its whole packets are still handled, in order, before the first of the new one;
// an unfinished packet at its end is dropped.

import { defaultYield, type Yield } from "../../lib/yield_to";
import { PacketSplitter } from "../proto/unpacket";

export type { Yield };

/** Handles one packet of a source; a failed handling gives false and ends the run (the rest is dropped). */
export type PacketHandler<S> = (bytes: Uint8Array, source: S) => boolean;

/** Called around every slice and at the end of each source's packets within one (the link
 *  sends the RECVACKs of a slice together at its end, on the socket they answer). */
export interface SliceHooks<S> {
  begin(): void;
  end(source: S): void;
}

export interface ReceiveSlicerOptions<S> {
  /** Told when the bytes cannot be split into packets; what waits is dropped first. */
  splitFailed(why: string): void;
  yieldTo?: Yield;
  now?: () => number;
  hooks?: SliceHooks<S>;
  splitter?: PacketSplitter;
}

export class ReceiveSlicer<S> {
  private scheduled = false;
  /** Bumped by `clear()`, so that a handler's failure after a clear drops nothing new. */
  private generation = 0;
  /** The sources of the streams queued, oldest (the one being handled) first. */
  private sources: S[] = [];
  private readonly splitter: PacketSplitter;
  private readonly yieldTo: Yield;
  private readonly now: () => number;

  constructor(
    private readonly handle: PacketHandler<S>,
    private readonly budgetMs: () => number,
    private readonly options: ReceiveSlicerOptions<S>,
  ) {
    this.splitter = options.splitter ?? new PacketSplitter();
    this.yieldTo = options.yieldTo ?? defaultYield();
    this.now = options.now ?? (() => performance.now());
  }

  /** The bytes received and not yet handled. */
  get pending(): number {
    return this.splitter.pending;
  }

  /** Queues a message of `source`; it is handled on a later task. */
  push(message: Uint8Array, source: S): void {
    const last = this.sources[this.sources.length - 1];
    if (this.sources.length === 0) this.sources.push(source);
    else if (last !== source) {
      this.splitter.endStream();
      this.sources.push(source);
    }
    this.splitter.push(message);
    this.schedule();
  }

  /** Drops what waits (the link was closed on purpose, or its bytes cannot be read). */
  clear(): void {
    this.splitter.reset();
    this.sources = [];
    this.generation++;
  }

  private schedule(): void {
    if (this.scheduled) return;
    this.scheduled = true;
    this.yieldTo(() => {
      this.scheduled = false;
      this.runSlice();
    });
  }

  private runSlice(): void {
    const source = this.sources[0];
    if (source === undefined) return;
    const hooks = this.options.hooks;
    hooks?.begin();
    let current: S = source;
    try {
      const start = this.now();
      const budget = this.budgetMs();
      for (;;) {
        const next = this.splitter.take();
        if (!next) return;
        if ("endOfStream" in next) {
          hooks?.end(current);
          this.sources.shift();
          current = this.sources[0] as S;
          hooks?.begin();
          continue;
        }
        if ("error" in next) {
          this.clear();
          this.options.splitFailed(next.error);
          return;
        }
        const generation = this.generation;
        if (!this.handle(next.packet, current)) {
          if (generation === this.generation) this.clear();
          return;
        }
        if (generation !== this.generation) return;
        if (this.now() - start >= budget) {
          if (this.splitter.pending > 0) this.schedule();
          return;
        }
      }
    } finally {
      hooks?.end(current);
    }
  }
}
