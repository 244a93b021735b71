// Giving the thread back between slices of long work, so that the page keeps painting.

export type Yield = (run: () => void) => void;

interface Port {
  onmessage: (() => void) | null;
  postMessage(message: unknown): void;
}

/** What this module needs of the global object (Node's and the page's differ). */
interface Host {
  setImmediate?: (run: () => void) => unknown;
  MessageChannel?: new () => { port1: Port; port2: Port };
}

const host = () => globalThis as unknown as Host;
const zeroTimeout: Yield = (run) => void setTimeout(run, 0);

/** setImmediate where there is one (Node). */
function immediate(): Yield | undefined {
  const g = host();
  return typeof g.setImmediate === "function" ? (run) => void g.setImmediate?.(run) : undefined;
}

/** The fastest way to give the thread back: setImmediate in Node, a message port in pages. */
export function defaultYield(): Yield {
  const g = host();
  if (typeof g.setImmediate !== "function" && typeof g.MessageChannel === "function") {
    const channel = new g.MessageChannel();
    const waiting: (() => void)[] = [];
    channel.port1.onmessage = () => waiting.shift()?.();
    return (run) => {
      waiting.push(run);
      channel.port2.postMessage(0);
    };
  }
  return immediate() ?? zeroTimeout;
}

/** Whether this is a page that is not shown (its window hidden or minimised). */
function pageHidden(): boolean {
  return typeof document !== "undefined" && document.visibilityState === "hidden";
}

/**
 * Gives the thread back behind the timers that came due meanwhile: setImmediate in Node, a zero
 * timeout in a shown page. A page runs message-port tasks back to back ahead of a due timer, so
 * work sliced through `defaultYield` can keep the page's timers waiting through several slices;
 * here a timer's turn comes after each slice (at the price of the engine's few milliseconds'
 * pause between nested timeouts). A hidden page goes on through the message port: engines
 * throttle a hidden page's chained timeouts (to one run a second, or a minute), and nobody sees
 * it meanwhile.
 */
export function timerYield(): Yield {
  const fast = defaultYield();
  if (typeof host().setImmediate === "function") return fast;
  return (run) => (pageHidden() ? fast(run) : zeroTimeout(run));
}

/** A promise that settles on a later task. */
export function nextTask(yieldTo: Yield): Promise<void> {
  return new Promise((resolve) => yieldTo(resolve));
}
