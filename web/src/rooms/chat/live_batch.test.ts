// Live messages gathered for one render: at most one hand-over per batch time (a quiet room's
// message at once), cut as the list is, nothing after the panel went away.

import { describe, expect, it } from "vitest";
import type { ChatMsg } from "./chat_message";
import { MAX_MESSAGES } from "./chat_list";
import { LIVE_BATCH_MS, LiveBatch, type BatchTimers } from "./live_batch";

const msg = (seq: number): ChatMsg => ({
  id: `m${seq}`,
  uid: "u1",
  name: "u1",
  avatarColor: "#000",
  text: `第 ${seq} 条`,
  time: "12:00:00",
  ts: seq,
  seq,
  isSelf: false,
});

function manualTimers() {
  const due = new Map<number, { run: () => void; ms: number }>();
  let next = 0;
  let now = 1000;
  const timers: BatchTimers = {
    set: (run, ms) => {
      due.set(++next, { run, ms });
      return next;
    },
    clear: (id) => due.delete(id as number),
    now: () => now,
  };
  // the time passes to the first timer's turn, which runs
  const fire = () => {
    const all = [...due.values()];
    due.clear();
    now += Math.max(0, ...all.map((t) => t.ms));
    for (const t of all) t.run();
  };
  const wait = (ms: number) => void (now += ms);
  return { timers, due, fire, wait };
}

const delays = (due: ReturnType<typeof manualTimers>["due"]) => [...due.values()].map((t) => t.ms);

describe("live batch", () => {
  it("hands a quiet room's burst over at once, then at most one batch per batch time", () => {
    const { timers, due, fire, wait } = manualTimers();
    const taken: number[][] = [];
    const batch = new LiveBatch((b) => taken.push(b.map((m) => m.seq)), timers);
    for (const seq of [1, 2, 3]) batch.push(msg(seq));
    expect(taken).toEqual([]);
    expect(delays(due)).toEqual([0]);
    fire();
    expect(taken).toEqual([[1, 2, 3]]);
    // a busy stream: what comes within the batch time waits for the rest of it
    wait(40);
    batch.push(msg(4));
    expect(delays(due)).toEqual([LIVE_BATCH_MS - 40]);
    wait(100);
    batch.push(msg(5));
    expect(delays(due)).toEqual([LIVE_BATCH_MS - 40]);
    fire();
    expect(taken).toEqual([
      [1, 2, 3],
      [4, 5],
    ]);
    // quiet again for longer than the batch time: at once
    wait(LIVE_BATCH_MS);
    batch.push(msg(6));
    expect(delays(due)).toEqual([0]);
    fire();
    expect(taken.at(-1)).toEqual([6]);
  });

  it("keeps no more than the list would while its timer is held back", () => {
    const { timers, fire } = manualTimers();
    let taken: readonly ChatMsg[] = [];
    const batch = new LiveBatch((b) => (taken = b), timers);
    for (let seq = 1; seq <= 10_000; seq += 1) batch.push(msg(seq));
    expect(batch.size).toBeLessThan(2 * MAX_MESSAGES);
    fire();
    expect(taken.length).toBeLessThan(2 * MAX_MESSAGES);
    // the newest 200 are all there
    expect(taken.slice(-MAX_MESSAGES).map((m) => m.seq)).toEqual(
      Array.from({ length: MAX_MESSAGES }, (_, i) => 10_000 - MAX_MESSAGES + 1 + i),
    );
  });

  it("hands nothing over once cancelled", () => {
    const { timers, due, fire } = manualTimers();
    const taken: unknown[] = [];
    const batch = new LiveBatch((b) => taken.push(b), timers);
    batch.push(msg(1));
    batch.cancel();
    expect(due.size).toBe(0);
    fire();
    expect(taken).toEqual([]);
    expect(batch.size).toBe(0);
  });
});
