import { afterEach, describe, expect, it } from "vitest";
import { notePhase } from "./bench_probe";

const page = globalThis as { __vnPhases?: unknown };

describe("notePhase", () => {
  afterEach(() => {
    delete page.__vnPhases;
  });

  it("appends the phase and its moment only while a benchmark's array is there", () => {
    notePhase("unseen");
    expect(page.__vnPhases).toBeUndefined();
    page.__vnPhases = [];
    notePhase("event");
    notePhase("rows");
    const noted = page.__vnPhases as [string, number][];
    expect(noted.map(([name]) => name)).toEqual(["event", "rows"]);
    const [[, first], [, second]] = noted as [[string, number], [string, number]];
    expect(second).toBeGreaterThanOrEqual(first);
    page.__vnPhases = 3;
    notePhase("ignored");
    expect(page.__vnPhases).toBe(3);
  });
});
