// The task tracer of a trace build (`VARNIK_TASK_TRACE=1 npm run build`; never part of a
// product build). It runs before the page's own scripts and records every task that a callback
// of the page runs — timers, frames, event listeners, message ports and sockets — with where
// the callback was scheduled, in `window.__taskTrace`. The Linux build's engine reports no
// long-task entries; this names what a long block of the event loop was
// (`bench/e2e/run trace`). The microtasks a callback queues are counted with its task, those
// they queue in turn are not.

export interface TracedTask {
  /** performance.now() at the task's start. */
  at: number;
  ms: number;
  /** "timeout 0", "frame", "message MessagePort", "open WebSocket", ... */
  kind: string;
  /** The top frames of the stack that scheduled the callback. */
  where: string;
}

type Callback = (...args: unknown[]) => unknown;

const FRAMES = 6;
const tasks: TracedTask[] = [];
(window as unknown as { __taskTrace: TracedTask[] }).__taskTrace = tasks;

function scheduledFrom(): string {
  return (new Error().stack ?? "")
    .split("\n")
    .slice(3, 3 + FRAMES)
    .join(" < ");
}

function traced(callback: Callback, kind: string): Callback {
  const where = scheduledFrom();
  return function (this: unknown, ...args: unknown[]) {
    const at = performance.now();
    try {
      return callback.apply(this, args);
    } finally {
      queueMicrotask(() => tasks.push({ at, ms: performance.now() - at, kind, where }));
    }
  };
}

const setTimeoutOf = window.setTimeout.bind(window);
window.setTimeout = ((handler: unknown, ms?: number, ...args: unknown[]) =>
  typeof handler === "function"
    ? setTimeoutOf(traced(handler as Callback, `timeout ${ms ?? 0}`), ms, ...args)
    : setTimeoutOf(handler as string, ms)) as typeof window.setTimeout;

const setIntervalOf = window.setInterval.bind(window);
window.setInterval = ((handler: unknown, ms?: number, ...args: unknown[]) =>
  typeof handler === "function"
    ? setIntervalOf(traced(handler as Callback, `interval ${ms ?? 0}`), ms, ...args)
    : setIntervalOf(handler as string, ms)) as typeof window.setInterval;

const frameOf = window.requestAnimationFrame.bind(window);
window.requestAnimationFrame = (callback) =>
  frameOf(traced(callback as Callback, "frame") as FrameRequestCallback);

// listeners are wrapped once each, so that removing one removes its wrapper
const wrappers = new WeakMap<object, Callback>();
const addListener = EventTarget.prototype.addEventListener;
const removeListener = EventTarget.prototype.removeEventListener;
EventTarget.prototype.addEventListener = function (type, listener, options) {
  if (typeof listener !== "function") return addListener.call(this, type, listener, options);
  let wrapper = wrappers.get(listener);
  if (!wrapper) {
    wrapper = traced(listener as Callback, `${type} ${this.constructor.name}`);
    wrappers.set(listener, wrapper);
  }
  addListener.call(this, type, wrapper as EventListener, options);
};
EventTarget.prototype.removeEventListener = function (type, listener, options) {
  const wrapper = typeof listener === "function" ? wrappers.get(listener) : undefined;
  removeListener.call(this, type, (wrapper as EventListener | undefined) ?? listener, options);
};

// the `on…` handlers the page's sockets and message ports use
for (const [proto, names] of [
  [MessagePort.prototype, ["onmessage"]],
  [WebSocket.prototype, ["onmessage", "onopen", "onclose", "onerror"]],
] as const) {
  for (const name of names) {
    const property = Object.getOwnPropertyDescriptor(proto, name);
    const set = property?.set;
    if (!property || !set) continue;
    Object.defineProperty(proto, name, {
      ...property,
      set(this: object, handler: unknown) {
        const kind = `${name.slice(2)} ${this.constructor.name}`;
        set.call(this, typeof handler === "function" ? traced(handler as Callback, kind) : handler);
      },
    });
  }
}
