// Live messages gathered for one render: one hand-over per batch, cut as the list is, nothing
// after the panel went away.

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
  const timers: BatchTimers = {
    set: (run, ms) => {
      due.set(++next, { run, ms });
      return next;
    },
    clear: (id) => due.delete(id as number),
  };
  const fire = () => {
    const all = [...due.values()];
    due.clear();
    for (const t of all) t.run();
  };
  return { timers, due, fire };
}

describe("live batch", () => {
  it("hands a burst over once, after the batch time, in arrival order", () => {
    const { timers, due, fire } = manualTimers();
    const taken: number[][] = [];
    const batch = new LiveBatch((b) => taken.push(b.map((m) => m.seq)), timers);
    for (const seq of [1, 2, 3]) batch.push(msg(seq));
    expect(taken).toEqual([]);
    expect([...due.values()].map((t) => t.ms)).toEqual([LIVE_BATCH_MS]);
    fire();
    expect(taken).toEqual([[1, 2, 3]]);
    batch.push(msg(4));
    fire();
    expect(taken).toEqual([[1, 2, 3], [4]]);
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
