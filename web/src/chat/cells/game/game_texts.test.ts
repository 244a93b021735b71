import { describe, expect, it } from "vitest";
import { gameView } from "./game_texts";

describe("gameView", () => {
  it.each([
    ["issue.opening", { issue_number: "2024031401" }, ["第 2024031401 期开始"]],
    ["issue.stopping", { issue_number: 7 }, ["第 7 期封盘"]],
    ["issue.checkout", { issue_number: 7, total_order_count: 3 }, ["第 7 期核对单 · 共 3 注"]],
    ["issue.drawing", { issue_number: 7 }, ["第 7 期开奖中"]],
    ["issue.finished", { issue_number: 7, draw_numbers: [3, 5, 9] }, ["第 7 期开奖", "3 5 9"]],
    ["issue.finished", { issue_number: 7, draw_numbers: [] }, ["第 7 期开奖"]],
    ["issue.terminated", { reason: "shuffle", message: "x" }, ["本靴结束 · 正在洗牌"]],
    ["issue.terminated", { reason: "admin_stop", message: "今日结束" }, ["已停盘", "今日结束"]],
    ["issue.terminated", {}, ["维护中"]],
    ["issue.countdown", { phase: "betting", remaining_seconds: 12 }, ["投注中", "12s"]],
    ["issue.countdown", { phase: "locked", remaining_seconds: 0 }, ["封盘中", "0s"]],
    ["live.changed", { status: "live" }, ["直播状态变更", "live"]],
    ["order.placed", { betting_number: "P", betting_amount: 100 }, ["下注", "P", "100"]],
    ["order.rejected", { reason: "余额不足" }, ["下注被拒", "(余额不足)"]],
    ["order.rejected", {}, ["下注被拒"]],
    ["order.canceled", { order_id: "o9" }, ["注单已取消 ", "o9"]],
  ])("%s %j shows %j", (action, data, lines) => {
    const view = gameView(action, data);
    expect(view.kind === "notice" && view.lines).toEqual(lines);
  });

  it("pulses only for an opening round", () => {
    const opening = gameView("issue.opening", { issue_number: 1 });
    expect(opening.kind === "notice" && opening.pulse).toBe(true);
    const drawing = gameView("issue.drawing", { issue_number: 1 });
    expect(drawing.kind === "notice" && drawing.pulse).toBe(false);
  });

  it("settlements follow the enum: 2 won, 1 lost, anything else a draw", () => {
    const view = gameView("order.settled", [
      { betting_number: "B", winning_status: 2, winning_amount: 195 },
      { betting_number: "P", winning_status: 1, winning_amount: 0 },
      { betting_number: "T", winning_status: 3, winning_amount: 100 },
    ]);
    expect(view.kind === "notice" && view.rows).toEqual([
      ["B", "赢", "195"],
      ["P", "输", "0"],
      ["T", "平", "100"],
    ]);
  });

  it("checked orders list each order with its odds, from a list or the data's orders", () => {
    const order = { betting_number: ["B"], betting_odds: 1.95, betting_amount: 100 };
    for (const data of [[order], { orders: [order] }, order]) {
      const view = gameView("order.checked", data);
      expect(view.kind === "notice" && view.rows).toEqual([["B", "x1.95", "100"]]);
    }
  });

  it("an unknown action asks for an upgrade naming it", () => {
    expect(gameView("issue.rewound", {})).toEqual({
      kind: "upgrade",
      title: "此消息需要更新版本才能查看",
      detail: "请升级客户端到最新版本（issue.rewound）",
    });
  });
});
