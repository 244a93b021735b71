// The bet history's filters and rows.

import { describe, expect, it } from "vitest";
import {
  drawText,
  historyQuery,
  orderState,
  pageCount,
  playLabel,
  profitSum,
  resultText,
} from "./history";

const now = new Date("2026-12-15T10:00:00Z");

describe("history", () => {
  it.each([
    ["today", "all", { start_date: "2026-12-15", end_date: "2026-12-15" }],
    ["yesterday", "won", { start_date: "2026-12-14", end_date: "2026-12-14", winning_status: 2 }],
    ["week", "lost", { start_date: "2026-12-09", end_date: "2026-12-15", winning_status: 1 }],
    ["all", "all", {}],
  ] as const)("%s / %s", (time, result, extra) => {
    expect(historyQuery("r", time, result, 2, now)).toEqual({
      room_id: "r",
      page: 2,
      page_size: 10,
      ...extra,
    });
  });

  it.each([
    [0, 1],
    [10, 1],
    [11, 2],
  ])("%i orders → %i pages", (total, pages) => expect(pageCount(total)).toBe(pages));

  const plays = [{ id: "play-0001", betting_number: "B", display_name: "庄" }];
  it.each([
    [{ betting_number: ["B"] }, "庄"],
    [{ betting_number: ["Q"], betting_play_id: "play-0001" }, "庄"],
    [{ betting_number: ["Q"] }, "Q"],
    [{ betting_type: "特殊" }, "特殊"],
    [{}, "未知"],
  ])("label of %j", (order, label) => expect(playLabel(order, plays)).toBe(label));

  it.each([
    [{ drawing_numbers: ["H10#S10", "DA#C7"], winning_status: 2 }, "庄 8 vs 闲 0对 庄赢", "赢"],
    [{ drawing_numbers: ["H5", "S5"], winning_status: 3 }, "庄 5 vs 闲 5 和局", "和"],
    [{ winning_status: 1 }, "—", "—"],
  ])("draw of %j", (order, draw, result) => {
    expect(drawText(order)).toBe(draw);
    expect(resultText(order)).toBe(result);
  });

  it("states and the profit sum", () => {
    expect(orderState({ status: 2, winning_status: 2 }).text).toBe("已撤销");
    expect(orderState({ status: 0, winning_status: 0 }).text).toBe("待开奖");
    expect(orderState({ status: 1, winning_status: 2, profit: 95 })).toEqual({
      text: "+95.00",
      color: "green",
    });
    expect(orderState({ status: 1, winning_status: 1, profit: "-100" })).toEqual({
      text: "-100.00",
      color: "red",
    });
    expect(orderState({ status: 1, winning_status: 3, profit: 0 })).toEqual({
      text: "0.00",
      color: "grey",
    });
  });

  it.each([
    [[95, -95], "+0.00", "green"],
    [[-5], "-5.00", "red"],
    // doubles: 0.1 + 0.2 is 0.30000000000000004
    [[0.1, 0.2], "+0.30", "green"],
    [["0.1", 0.2, undefined], "+0.30", "green"],
    [[0.3, -0.1, -0.2], "+0.00", "green"],
    [[-0.001], "+0.00", "green"],
    [[-0.1, -0.2], "-0.30", "red"],
  ])("the profit sum of %j is %s", (profits, text, color) => {
    expect(profitSum(profits.map((profit) => ({ profit })))).toEqual({ text, color });
  });
});
