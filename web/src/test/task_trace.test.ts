// @vitest-environment jsdom
// The tracer of trace builds patches the page's schedulers: what it records, and that the page
// still removes the listeners it added.
import { beforeAll, describe, expect, it } from "vitest";
import type { TracedTask } from "./task_trace";

const traced = () => (window as unknown as { __taskTrace: TracedTask[] }).__taskTrace;
const busy = (ms: number) => {
  const until = performance.now() + ms;
  while (performance.now() < until) {
    // the task's own work
  }
};

describe("the task tracer", () => {
  beforeAll(async () => {
    await import("./task_trace");
  });

  it("records a timer's task with its microtasks, its kind and where it was scheduled", async () => {
    await new Promise<void>((resolve) =>
      setTimeout(() => {
        busy(3);
        queueMicrotask(() => busy(3));
        resolve();
      }, 0),
    );
    await Promise.resolve();
    const [task] = traced().filter((t) => t.kind === "timeout 0");
    expect(task?.ms).toBeGreaterThanOrEqual(6);
    expect(task?.where).toContain("task_trace.test.ts");
  });

  it("names an event listener's task by the event and its target, and removes the listener", () => {
    const target = new EventTarget();
    const calls: string[] = [];
    const listener = () => calls.push("called");
    target.addEventListener("ping", listener);
    target.dispatchEvent(new Event("ping"));
    target.removeEventListener("ping", listener);
    target.dispatchEvent(new Event("ping"));
    expect(calls).toEqual(["called"]);
    return Promise.resolve().then(() =>
      expect(traced().some((t) => t.kind === "ping EventTarget")).toBe(true),
    );
  });
});
