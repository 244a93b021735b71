import { describe, expect, it } from "vitest";
import { FIRST_ROWS_WAIT_MS, showAfterFirstRows, type FrameTimers } from "./after_first_rows";

/** Frames and timers run by hand, in the order they were asked for. */
function manualTimers() {
  const frames: (() => void)[] = [];
  const tasks: { ms: number; run: () => void }[] = [];
  const timers: FrameTimers = {
    frame: (run) => {
      frames.push(run);
      return () => frames.splice(frames.indexOf(run) >>> 0, 1);
    },
    after: (ms, run) => {
      const task = { ms, run };
      tasks.push(task);
      return () => tasks.splice(tasks.indexOf(task) >>> 0, 1);
    },
  };
  return { timers, frames, tasks };
}

describe("the input drawn after the first rows", () => {
  it("waits for the frame that paints the first page's rows, then a task after it", () => {
    const { timers, frames, tasks } = manualTimers();
    let shown = 0;
    showAfterFirstRows(true, timers, () => shown++);
    expect(tasks).toHaveLength(0);
    frames.shift()?.();
    expect(shown).toBe(0);
    expect(tasks.map((t) => t.ms)).toEqual([0]);
    tasks.shift()?.run();
    expect(shown).toBe(1);
  });

  it("comes after a while when no first page arrives, and not at all once cancelled", () => {
    const waiting = manualTimers();
    let shown = 0;
    showAfterFirstRows(false, waiting.timers, () => shown++);
    expect(waiting.frames).toHaveLength(0);
    expect(waiting.tasks.map((t) => t.ms)).toEqual([FIRST_ROWS_WAIT_MS]);
    waiting.tasks.shift()?.run();
    expect(shown).toBe(1);

    for (const cancelAfterFrame of [false, true]) {
      const { timers, frames, tasks } = manualTimers();
      const cancel = showAfterFirstRows(true, timers, () => shown++);
      if (cancelAfterFrame) frames.shift()?.();
      cancel();
      expect(frames).toHaveLength(0);
      expect(tasks).toHaveLength(0);
    }
    expect(shown).toBe(1);
  });
});
