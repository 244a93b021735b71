import { describe, expect, it, vi } from "vitest";
import { IDLE_SLOT_TIMEOUT_MS, IdleQueue, idleSlot, type IdleHost } from "./idle_queue";
import { silentLogger } from "./log";

/** A page's scheduling as the test steps it: frames and timers run only when the test says. */
function fakePage({ idleCallback = false, hidden = false } = {}) {
  const log: string[] = [];
  const frames: (() => void)[] = [];
  const timers: { at: number; run: () => void }[] = [];
  const idle: { run: () => void; timeout: number }[] = [];
  let now = 0;
  const host: IdleHost = {
    requestAnimationFrame: (run) => frames.push(run),
    setTimeout: (run, ms) => timers.push({ at: now + ms, run }),
    hidden: () => hidden,
    ...(idleCallback
      ? { requestIdleCallback: (run, { timeout }) => idle.push({ run, timeout }) }
      : {}),
  };
  const advance = (ms: number) => {
    now += ms;
    for (;;) {
      const due = timers.filter((t) => t.at <= now).sort((a, b) => a.at - b.at)[0];
      if (!due) return;
      timers.splice(timers.indexOf(due), 1);
      due.run();
    }
  };
  const paint = () => frames.splice(0).forEach((run) => run());
  return { host, log, frames, timers, idle, advance, paint };
}

describe("the idle slot", () => {
  it("runs in the task after the next painted frame, once, where the engine has no idle callback", () => {
    const page = fakePage();
    const run = vi.fn();
    idleSlot(page.host)(run);
    page.advance(100);
    expect(run).not.toHaveBeenCalled(); // no frame yet: not before the frame, nor inside it
    page.paint();
    expect(run).not.toHaveBeenCalled();
    page.advance(0);
    expect(run).toHaveBeenCalledTimes(1);
    page.advance(IDLE_SLOT_TIMEOUT_MS);
    expect(run).toHaveBeenCalledTimes(1);
  });

  it("runs after the time-out where no frame is painted, and on a timer in a hidden page", () => {
    const unpainted = fakePage();
    const late = vi.fn();
    idleSlot(unpainted.host)(late);
    unpainted.advance(IDLE_SLOT_TIMEOUT_MS);
    expect(late).toHaveBeenCalledTimes(1);
    unpainted.paint();
    unpainted.advance(0);
    expect(late).toHaveBeenCalledTimes(1);

    const hidden = fakePage({ hidden: true });
    const soon = vi.fn();
    idleSlot(hidden.host)(soon);
    expect(hidden.frames).toHaveLength(0);
    hidden.advance(0);
    expect(soon).toHaveBeenCalledTimes(1);
  });

  it("uses the engine's idle callback, bounded by the time-out, where there is one", () => {
    const page = fakePage({ idleCallback: true });
    const run = vi.fn();
    idleSlot(page.host)(run);
    expect(page.frames).toHaveLength(0);
    expect(page.idle).toEqual([{ run, timeout: IDLE_SLOT_TIMEOUT_MS }]);
  });
});

describe("the idle queue", () => {
  /** A slot the test grants by hand: each grant is one task. */
  function manualSlot() {
    const waiting: (() => void)[] = [];
    return {
      slot: (run: () => void) => waiting.push(run),
      grant: () => waiting.shift()?.(),
      waiting,
    };
  }

  it("runs one job per idle slot, in the order queued, and asks no slot while empty", () => {
    const { slot, grant, waiting } = manualSlot();
    const queue = new IdleQueue(slot, silentLogger);
    const order: string[] = [];
    queue.add(() => order.push("output"));
    queue.add(() => order.push("sound"));
    expect(waiting).toHaveLength(1); // one slot asked at a time
    grant();
    expect(order).toEqual(["output"]);
    grant();
    expect(order).toEqual(["output", "sound"]);
    expect(waiting).toHaveLength(0);
    queue.add(() => order.push("later"));
    grant();
    expect(order).toEqual(["output", "sound", "later"]);
  });

  it("goes on with the next job after one that throws, and logs it", () => {
    const { slot, grant } = manualSlot();
    const logger = { ...silentLogger, warn: vi.fn() };
    const queue = new IdleQueue(slot, logger);
    const after = vi.fn();
    queue.add(() => {
      throw new Error("no audio output");
    });
    queue.add(after);
    grant();
    grant();
    expect(after).toHaveBeenCalledTimes(1);
    expect(logger.warn).toHaveBeenCalledWith("空闲任务失败", expect.any(Error));
  });
});
