import { describe, expect, it } from "vitest";
import { NO_OUTCOME, SaveBatch } from "./save_batch";

interface Sent {
  many: string[][];
  one: string[];
}

function batch(manyAnswer: (items: string[]) => Promise<unknown>) {
  const sent: Sent = { many: [], one: [] };
  const saves = new SaveBatch<string>(
    (items) => {
      sent.many.push(items);
      return manyAnswer(items);
    },
    (item) => {
      sent.one.push(item);
      return item === "bad" ? Promise.reject("refused") : Promise.resolve();
    },
  );
  return { sent, saves };
}

const settled = (p: Promise<void>) =>
  p.then(
    () => "saved",
    (reason: unknown) => `failed: ${String(reason)}`,
  );

describe("SaveBatch", () => {
  it("sends the saves of one task in one command, each keeping its own outcome", async () => {
    const { sent, saves } = batch(() => Promise.resolve([null, "disk full", null]));
    const outcomes = Promise.all(["a", "b", "c"].map((m) => settled(saves.add(m))));
    expect(sent.many).toEqual([]); // nothing leaves before the task's own work is done
    expect(await outcomes).toEqual(["saved", "failed: disk full", "saved"]);
    expect(sent).toEqual({ many: [["a", "b", "c"]], one: [] });
  });

  it("sends a task's only save alone, and the next task's saves in a batch of their own", async () => {
    const { sent, saves } = batch((items) => Promise.resolve(items.map(() => null)));
    expect(await settled(saves.add("bad"))).toBe("failed: refused");
    await Promise.all([saves.add("x"), saves.add("y")]);
    expect(sent).toEqual({ many: [["x", "y"]], one: ["bad"] });
  });

  it.each([
    [
      "a rejected command rejects every save with its text",
      () => Promise.reject("no store"),
      ["failed: no store", "failed: no store"],
    ],
    [
      "an answer short of outcomes fails the saves it leaves out",
      () => Promise.resolve([null]),
      ["saved", `failed: ${NO_OUTCOME}`],
    ],
    [
      "an answer that is no list fails every save",
      () => Promise.resolve(null),
      [`failed: ${NO_OUTCOME}`, `failed: ${NO_OUTCOME}`],
    ],
  ] as const)("%s", async (_, answer, expected) => {
    const { saves } = batch(answer);
    expect(await Promise.all(["a", "b"].map((m) => settled(saves.add(m))))).toEqual(expected);
  });
});
