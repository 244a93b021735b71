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

/** The fastest way to give the thread back: setImmediate in Node, a message port in pages. */
export function defaultYield(): Yield {
  const g = globalThis as unknown as Host;
  if (typeof g.setImmediate === "function") return (run) => void g.setImmediate?.(run);
  if (typeof g.MessageChannel === "function") {
    const channel = new g.MessageChannel();
    const waiting: (() => void)[] = [];
    channel.port1.onmessage = () => waiting.shift()?.();
    return (run) => {
      waiting.push(run);
      channel.port2.postMessage(0);
    };
  }
  return (run) => void setTimeout(run, 0);
}

/** Runs `run` once the page is idle (within `timeoutMs` at the latest; after it where pages
 *  cannot tell idleness). */
export function whenIdle(run: () => void, timeoutMs = 2000): void {
  const g = globalThis as unknown as {
    requestIdleCallback?: (run: () => void, options: { timeout: number }) => unknown;
  };
  if (typeof g.requestIdleCallback === "function")
    g.requestIdleCallback(run, { timeout: timeoutMs });
  else setTimeout(run, timeoutMs);
}

/** A promise that settles on a later task. */
export function nextTask(yieldTo: Yield): Promise<void> {
  return new Promise((resolve) => yieldTo(resolve));
}
