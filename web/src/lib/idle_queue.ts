// Work done ahead of its first need while the page has nothing else to do: each job runs in a
// task of its own, in the order it was queued, so whatever arrives meanwhile (a burst of
// messages) gets the thread between two jobs instead of waiting behind all of them.

import { consoleLogger, type Logger } from "./log";

/** Runs `run` in a later task, once the page is idle. */
export type IdleSlot = (run: () => void) => void;

/** What an idle slot needs of the global object (pages differ in what they offer). */
export interface IdleHost {
  requestIdleCallback?: (run: () => void, options: { timeout: number }) => unknown;
  requestAnimationFrame?: (run: () => void) => unknown;
  setTimeout(run: () => void, ms: number): unknown;
  /** The document's visibility; a hidden page paints no frames. */
  hidden?: () => boolean;
}

/** The longest a job waits for its slot where the page paints no frame meanwhile. */
export const IDLE_SLOT_TIMEOUT_MS = 500;

const pageHost = (): IdleHost => {
  const g = globalThis as unknown as IdleHost;
  return {
    requestIdleCallback: g.requestIdleCallback?.bind(globalThis),
    requestAnimationFrame: g.requestAnimationFrame?.bind(globalThis),
    setTimeout: (run, ms) => globalThis.setTimeout(run, ms),
    hidden: () => typeof document !== "undefined" && document.visibilityState === "hidden",
  };
};

/**
 * The page's idle moments: `requestIdleCallback` where the engine has it; elsewhere the task
 * right after the next painted frame, when the frame's work is done and the next is a whole
 * interval away. A page that paints no frames (hidden, or a frame that never comes) is served by
 * a timer after `IDLE_SLOT_TIMEOUT_MS` at the latest.
 */
export function idleSlot(host: IdleHost = pageHost()): IdleSlot {
  const { requestIdleCallback, requestAnimationFrame } = host;
  if (requestIdleCallback) {
    return (run) => void requestIdleCallback(run, { timeout: IDLE_SLOT_TIMEOUT_MS });
  }
  return (run) => {
    let ran = false;
    const once = () => {
      if (ran) return;
      ran = true;
      run();
    };
    if (requestAnimationFrame && !host.hidden?.()) {
      requestAnimationFrame(() => void host.setTimeout(once, 0));
      host.setTimeout(once, IDLE_SLOT_TIMEOUT_MS);
    } else {
      host.setTimeout(once, 0);
    }
  };
}

export class IdleQueue {
  private readonly jobs: (() => void)[] = [];
  private waiting = false;

  constructor(
    private readonly slot: IdleSlot = idleSlot(),
    private readonly logger: Logger = consoleLogger("【IdleQueue】"),
  ) {}

  /** Queues `job` behind those queued before it; it runs in an idle slot of its own. */
  add(job: () => void): void {
    this.jobs.push(job);
    this.next();
  }

  private next(): void {
    if (this.waiting || this.jobs.length === 0) return;
    this.waiting = true;
    this.slot(() => {
      this.waiting = false;
      const job = this.jobs.shift();
      try {
        job?.();
      } catch (error) {
        // a job is an early start of work its owner does anyway when it is needed
        this.logger.warn("空闲任务失败", error);
      }
      this.next();
    });
  }
}
