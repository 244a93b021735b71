// Splits the received messages into packets and hands them to a handler in order, in slices:
// when a slice has run longer than its budget, the rest waits for a later task so that the page
// keeps painting during a burst. A message of many packets is split as it is handled, one
// packet at a time, so no task splits a whole burst at once.

import { defaultYield, type Yield } from "../../lib/yield_to";
import { PacketSplitter } from "../proto/unpacket";

export type { Yield };

/** Handles one packet; a failed handling gives false and ends the run (the rest is dropped). */
export type PacketHandler = (bytes: Uint8Array) => boolean;

/** Called around every slice (the link sends the RECVACKs of a slice together at its end). */
export interface SliceHooks {
  begin(): void;
  end(): void;
}

export interface ReceiveSlicerOptions {
  /** Told when the bytes cannot be split into packets; what waits is dropped first. */
  splitFailed(why: string): void;
  yieldTo?: Yield;
  now?: () => number;
  hooks?: SliceHooks;
  splitter?: PacketSplitter;
}

export class ReceiveSlicer {
  private scheduled = false;
  private generation = 0;
  private readonly splitter: PacketSplitter;
  private readonly yieldTo: Yield;
  private readonly now: () => number;

  constructor(
    private readonly handle: PacketHandler,
    private readonly budgetMs: () => number,
    private readonly options: ReceiveSlicerOptions,
  ) {
    this.splitter = options.splitter ?? new PacketSplitter();
    this.yieldTo = options.yieldTo ?? defaultYield();
    this.now = options.now ?? (() => performance.now());
  }

  /** The bytes received and not yet handled. */
  get pending(): number {
    return this.splitter.pending;
  }

  push(message: Uint8Array): void {
    this.splitter.push(message);
    if (!this.scheduled) this.drain();
  }

  /** Drops what waits (the socket it came from is gone). */
  clear(): void {
    this.splitter.reset();
    this.generation++;
  }

  private drain(): void {
    this.options.hooks?.begin();
    try {
      this.runSlice();
    } finally {
      this.options.hooks?.end();
    }
  }

  private runSlice(): void {
    const start = this.now();
    const budget = this.budgetMs();
    for (;;) {
      const next = this.splitter.take();
      if (!next) return;
      if ("error" in next) {
        this.clear();
        this.options.splitFailed(next.error);
        return;
      }
      const generation = this.generation;
      if (!this.handle(next.packet)) {
        if (generation === this.generation) this.clear();
        return;
      }
      if (this.splitter.pending > 0 && this.now() - start >= budget) {
        this.scheduled = true;
        this.yieldTo(() => {
          this.scheduled = false;
          this.drain();
        });
        return;
      }
    }
  }
}
