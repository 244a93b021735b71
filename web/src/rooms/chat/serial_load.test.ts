import { describe, expect, it } from "vitest";
import { SerialLoad } from "./serial_load";

// Loads that the test answers one by one.
function loads() {
  const pending: ((value: number) => void)[] = [];
  let started = 0;
  const answered: number[] = [];
  const gate = new SerialLoad(
    () =>
      new Promise<number>((resolve) => {
        started += 1;
        pending.push(resolve);
      }),
    (value) => answered.push(value),
  );
  const answer = async (value: number) => {
    pending.shift()?.(value);
    await Promise.resolve();
    await Promise.resolve();
  };
  return { gate, answer, answered, started: () => started };
}

describe("SerialLoad", () => {
  it("runs one load at a time and hands on the answer of the last one", async () => {
    const { gate, answer, answered, started } = loads();
    gate.request();
    for (let i = 0; i < 300; i += 1) gate.request();
    expect(started()).toBe(1);
    await answer(1);
    // the requests that came meanwhile make one more load; the first answer is not handed on
    expect(started()).toBe(2);
    expect(answered).toEqual([]);
    await answer(2);
    expect(answered).toEqual([2]);
    expect(started()).toBe(2);
    // idle again: a request starts a load at once
    gate.request();
    expect(started()).toBe(3);
    await answer(3);
    expect(answered).toEqual([2, 3]);
  });

  it("after stop, starts nothing and drops the answer on its way", async () => {
    const { gate, answer, answered, started } = loads();
    gate.request();
    gate.stop();
    gate.request();
    await answer(1);
    expect(answered).toEqual([]);
    expect(started()).toBe(1);
  });
});
