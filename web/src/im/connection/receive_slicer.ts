// Hands received packets to a handler in order, in slices: when a slice has run longer than its
// budget, the rest waits for a later task so that the page keeps painting during a burst.

import { defaultYield, type Yield } from "../../lib/yield_to";

export type { Yield };

/** Handles one packet; a failed handling gives false and ends the run (the rest is dropped). */
export type PacketHandler = (bytes: Uint8Array) => boolean;

/** Called around every slice (the link sends the RECVACKs of a slice together at its end). */
export interface SliceHooks {
  begin(): void;
  end(): void;
}

export class ReceiveSlicer {
  private queue: Uint8Array[] = [];
  private head = 0;
  private scheduled = false;
  private generation = 0;

  constructor(
    private readonly handle: PacketHandler,
    private readonly budgetMs: () => number,
    private readonly yieldTo: Yield = defaultYield(),
    private readonly now: () => number = () => performance.now(),
    private readonly hooks?: SliceHooks,
  ) {}

  get pending(): number {
    return this.queue.length - this.head;
  }

  push(packets: Uint8Array[]): void {
    for (const packet of packets) this.queue.push(packet);
    if (!this.scheduled) this.drain();
  }

  /** Drops what waits (the socket it came from is gone). */
  clear(): void {
    this.queue = [];
    this.head = 0;
    this.generation++;
  }

  private drain(): void {
    this.hooks?.begin();
    try {
      this.runSlice();
    } finally {
      this.hooks?.end();
    }
  }

  private runSlice(): void {
    const start = this.now();
    const budget = this.budgetMs();
    while (this.head < this.queue.length) {
      const packet = this.queue[this.head++] as Uint8Array;
      const generation = this.generation;
      if (!this.handle(packet)) {
        if (generation === this.generation) this.clear();
        return;
      }
      if (this.head < this.queue.length && this.now() - start >= budget) {
        this.queue = this.queue.slice(this.head);
        this.head = 0;
        this.scheduled = true;
        this.yieldTo(() => {
          this.scheduled = false;
          this.drain();
        });
        return;
      }
    }
    this.queue = [];
    this.head = 0;
  }
}
