import { afterEach, describe, expect, it, vi } from "vitest";
import { FloatingDate } from "./floating_date";
import { dropOverlayText, messageRows, reminderButtons } from "./row_plan";

const ts = (y: number, m: number, d: number, h = 10) => new Date(y, m - 1, d, h).getTime() / 1000;
const m = (clientMsgNo: string, timestamp: number) => ({ clientMsgNo, timestamp });

describe("messageRows", () => {
  it("puts a date divider above the first message of each day and the dividers at their keys", () => {
    const rows = messageRows(
      [
        m("a", ts(2024, 3, 7, 9)),
        m("b", ts(2024, 3, 7, 22)),
        m("c", ts(2024, 3, 8)),
        m("d", ts(2024, 3, 8)),
      ],
      "c",
      "b",
    );
    expect(
      rows.map((r) => [
        r.key,
        r.dateDivider,
        r.unreadDividerBefore,
        r.historyDividerAfter,
        r.isLast,
      ]),
    ).toEqual([
      ["a", 20240307, false, false, false],
      ["b", undefined, false, true, false],
      ["c", 20240308, true, false, false],
      ["d", undefined, false, false, true],
    ]);
  });

  it("one day gives one divider above the first message; no keys give no other dividers", () => {
    const rows = messageRows(
      [m("a", ts(2024, 3, 7)), m("b", ts(2024, 3, 7))],
      undefined,
      undefined,
    );
    expect(rows.map((r) => r.dateDivider)).toEqual([20240307, undefined]);
    expect(rows.some((r) => r.unreadDividerBefore || r.historyDividerAfter)).toBe(false);
  });
});

describe("reminderButtons", () => {
  it("groups by type in the order the types first occur", () => {
    const r = [
      { reminderType: 2, id: 1 },
      { reminderType: 1, id: 2 },
      { reminderType: 2, id: 3 },
    ];
    expect(reminderButtons(r)).toEqual([
      { type: 2, first: r[0], count: 2 },
      { type: 1, first: r[1], count: 1 },
    ]);
  });
});

it("the drop overlay names the channel after a space, a no-break space and a space", () => {
  expect(dropOverlayText("Team")).toBe("发送给 \u00a0 Team");
});

describe("FloatingDate", () => {
  afterEach(() => vi.useRealTimers());

  it("shows the first visible day and fades 1500 ms after the last change", () => {
    vi.useFakeTimers();
    const states: { text: string; visible: boolean }[] = [];
    const date = new FloatingDate((s) => states.push(s));
    date.show(20240307);
    vi.advanceTimersByTime(1000);
    date.show(20240308);
    vi.advanceTimersByTime(1499);
    expect(date.current).toEqual({ text: "03月08日", visible: true });
    vi.advanceTimersByTime(1);
    expect(date.current).toEqual({ text: "03月08日", visible: false });
    expect(states).toHaveLength(3);
  });
});
