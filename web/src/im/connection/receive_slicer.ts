// Hands the packets of the received messages to a handler in order, in slices of a time budget.
// A message is only queued where it arrives: the socket's message event returns at once, and the
// packets are split and handled on a later task, as many as fit in the budget, the rest on the
// task after. A burst of many small messages (each its own event, which the engine may run back
// to back without painting) and one message of many packets both leave the page in slices.
//
// Every message is queued with the socket it came from. When the socket changes, the old one's
// stream ends: its whole packets are still handled, in order, before the first of the new one;
// an unfinished packet at its end is dropped. The end of a socket (its close or error) is told
// in the same order: after the packets it delivered before it. Between two slices the page's
// timers that came due get their turn (and with them whatever the engine runs between tasks).

import { timerYield, type Yield } from "../../lib/yield_to";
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

/** The queued messages of one source, and what runs once they have been handled. */
interface Stream<S> {
  source: S;
  ended: boolean;
  onEnd: (() => void)[];
}

export class ReceiveSlicer<S> {
  private scheduled = false;
  /** Bumped by `clear()`: a slice under way stops, and a handler's failure drops nothing new. */
  private generation = 0;
  /** The streams queued, oldest (the one being handled) first. */
  private streams: Stream<S>[] = [];
  private readonly splitter: PacketSplitter;
  private readonly yieldTo: Yield;
  private readonly now: () => number;

  constructor(
    private readonly handle: PacketHandler<S>,
    private readonly budgetMs: () => number,
    private readonly options: ReceiveSlicerOptions<S>,
  ) {
    this.splitter = options.splitter ?? new PacketSplitter();
    this.yieldTo = options.yieldTo ?? timerYield();
    this.now = options.now ?? (() => performance.now());
  }

  /** The bytes received and not yet handled. */
  get pending(): number {
    return this.splitter.pending;
  }

  /** Queues a message of `source`; it is handled on a later task. */
  push(message: Uint8Array, source: S): void {
    const last = this.streams[this.streams.length - 1];
    if (!last || last.source !== source || last.ended) {
      // the stream before ends where this one starts
      if (last && !last.ended) this.splitter.endStream();
      this.streams.push({ source, ended: false, onEnd: [] });
    }
    this.splitter.push(message);
    this.schedule();
  }

  /**
   * `source` is gone: `then` runs once the packets it delivered before have been handled, at
   * once when none of them waits.
   */
  end(source: S, then: () => void): void {
    const last = this.streams[this.streams.length - 1];
    if (!last || last.source !== source) {
      then();
      return;
    }
    if (this.streams.length === 1 && !last.ended && !this.splitter.waiting) {
      this.streams = [];
      then();
      return;
    }
    last.onEnd.push(then);
    if (!last.ended) {
      last.ended = true;
      this.splitter.endStream();
    }
    this.schedule();
  }

  /** Drops what waits, and what was to run at the end of a stream (the link was closed on
   *  purpose, or its bytes cannot be read). */
  clear(): void {
    this.splitter.reset();
    this.streams = [];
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
    let stream: Stream<S> | undefined = this.streams[0];
    if (!stream) return;
    const hooks = this.options.hooks;
    const generation = this.generation;
    const start = this.now();
    const budget = this.budgetMs();
    hooks?.begin();
    try {
      for (;;) {
        const next = this.splitter.take();
        if (!next) return;
        if ("endOfStream" in next) {
          hooks?.end(stream.source);
          const ended: Stream<S> = stream;
          stream = undefined;
          this.streams.shift();
          for (const then of ended.onEnd) then();
          if (generation !== this.generation) return;
          stream = this.streams[0];
          if (!stream) return;
          hooks?.begin();
          continue;
        }
        if ("error" in next) {
          this.clear();
          this.options.splitFailed(next.error);
          return;
        }
        if (!this.handle(next.packet, stream.source)) {
          if (generation === this.generation) this.clear();
          return;
        }
        if (generation !== this.generation) return;
        if (this.now() - start >= budget) {
          if (this.splitter.waiting) this.schedule();
          return;
        }
      }
    } finally {
      if (stream) hooks?.end(stream.source);
    }
  }
}
