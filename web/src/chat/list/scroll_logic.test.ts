import { describe, expect, it } from "vitest";
import {
  afterRowsChanged,
  captureAnchors,
  EndWatch,
  isAtBottom,
  restoreAnchors,
  scrollTargetFor,
  visibleRange,
  type RowBox,
} from "./scroll_logic";

/** Rows of 100 px each from the top. */
const rows = (n: number, height = 100): RowBox[] =>
  Array.from({ length: n }, (_, i) => ({
    key: `k${i}`,
    top: i * height,
    bottom: (i + 1) * height,
  }));

describe("visibleRange", () => {
  it.each([
    [0, 0, 300, [0, 0]],
    [10, 0, 300, [0, 2]],
    [10, 50, 300, [0, 3]],
    [10, 100, 300, [1, 3]],
    [10, 700, 300, [7, 9]],
    [10, 5000, 300, [0, 9]],
  ])("%i rows, scrolled to %i, %i px high: %j", (n, scrollTop, height, range) => {
    expect(visibleRange(rows(n), { scrollTop, height, scrollHeight: n * 100 })).toEqual(range);
  });
});

describe("isAtBottom", () => {
  it.each([
    [1000, 700, true],
    [1000, 620, true],
    [1000, 619, false],
  ])("content %i scrolled to %i: %s", (scrollHeight, scrollTop, atBottom) => {
    expect(isAtBottom({ scrollTop, height: 300, scrollHeight })).toBe(atBottom);
  });
});

describe("scrollTargetFor", () => {
  const v = { scrollTop: 0, height: 300, scrollHeight: 2000 };
  it.each([
    ["start", { key: "x", top: 500, bottom: 600 }, 500],
    ["center", { key: "x", top: 500, bottom: 600 }, 400],
    ["end", { key: "x", top: 500, bottom: 600 }, 300],
    ["start", { key: "x", top: 1900, bottom: 2000 }, 1700],
    ["center", { key: "x", top: 0, bottom: 100 }, 0],
  ] as const)("%s of %j scrolls to %i", (align, row, target) => {
    expect(scrollTargetFor(row, align, v)).toBe(target);
  });
});

describe("anchors", () => {
  it("an older page prepended above leaves the visible rows where they were", () => {
    const before = rows(30);
    const v = { scrollTop: 1250, height: 300, scrollHeight: 3000 };
    const anchors = captureAnchors(before, v);
    expect(anchors.map((a) => a.key)).toEqual(["k12", "k13", "k14", "k15", "k16"]);
    expect(anchors[0]?.offset).toBe(-50);
    // 30 rows of 80 px added above; the old rows keep their keys
    const prepended = new Map(before.map((r) => [r.key, r.top + 2400]));
    const top = restoreAnchors(anchors, (k) => prepended.get(k), { ...v, scrollHeight: 5400 });
    expect(top).toBe(3650);
  });

  it("skips anchors whose rows went away and moves nothing within 0.5 px", () => {
    const anchors = [
      { key: "gone", offset: 0 },
      { key: "k3", offset: 10 },
    ];
    const v = { scrollTop: 290.4, height: 300, scrollHeight: 3000 };
    expect(restoreAnchors(anchors, (k) => (k === "k3" ? 300 : undefined), v)).toBeUndefined();
    expect(restoreAnchors(anchors, (k) => (k === "k3" ? 301.2 : undefined), v)).toBeCloseTo(291.2);
    expect(restoreAnchors(anchors, () => undefined, v)).toBeUndefined();
  });
});

describe("afterRowsChanged", () => {
  it.each([
    [true, 1000, 1000, "none"],
    [true, 1000, 1200, "bottom"],
    [false, 1000, 1200, "anchors"],
  ] as const)("at bottom %s, %i → %i: %s", (atBottom, before, after, action) => {
    expect(afterRowsChanged({ atBottom, contentHeight: before }, after)).toBe(action);
  });
});

describe("EndWatch", () => {
  it("reports the top once per approach", () => {
    const watch = new EndWatch();
    const at = (scrollTop: number) =>
      watch.check({ scrollTop, height: 300, scrollHeight: 5000 }).reachStart;
    expect([at(900), at(400), at(300), at(200), at(401), at(100)]).toEqual([
      false,
      true,
      false,
      false,
      false,
      true,
    ]);
  });

  it("reports the end once per approach", () => {
    const watch = new EndWatch();
    const at = (scrollTop: number) =>
      watch.check({ scrollTop, height: 300, scrollHeight: 5000 }).reachEnd;
    expect([at(2000), at(4300), at(4700), at(4299), at(4300)]).toEqual([
      false,
      true,
      false,
      false,
      true,
    ]);
  });
});
