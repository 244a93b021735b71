// What a game message's cell shows, by its action and data: round notices, the countdown, the
// user's orders and their settlement. Actions this client does not know ask for an upgrade.

import { canonicalActions } from "../../../im/game/game_actions";
import { isRecord } from "../../../lib/json";

export type GameView =
  | { kind: "upgrade"; title: string; detail: string }
  | { kind: "notice"; lines: string[]; rows: string[][]; pulse: boolean };

/** `WinningStatus` of the betting game: 1 lost, 2 won. */
export const WinningStatus = { lost: 1, won: 2 } as const;

function text(value: unknown): string {
  if (value === undefined || value === null) return "";
  if (typeof value === "string") return value;
  if (typeof value === "number" || typeof value === "bigint" || typeof value === "boolean") {
    return String(value);
  }
  if (Array.isArray(value)) return value.map(text).join(",");
  return "";
}

/** The data's orders: the data itself as a list, its `orders` list, or the single object. */
function ordersOf(data: unknown): Record<string, unknown>[] {
  if (Array.isArray(data)) return data.filter(isRecord);
  if (isRecord(data) && Array.isArray(data.orders)) return data.orders.filter(isRecord);
  return isRecord(data) ? [data] : [];
}

function upgrade(action: string): GameView {
  return {
    kind: "upgrade",
    title: "此消息需要更新版本才能查看",
    detail: `请升级客户端到最新版本（${action}）`,
  };
}

function notice(lines: string[], rows: string[][] = [], pulse = false): GameView {
  return { kind: "notice", lines, rows, pulse };
}

export function winningText(status: unknown): string {
  if (status === WinningStatus.won) return "赢";
  if (status === WinningStatus.lost) return "输";
  return "平";
}

export function gameView(action: string, data: unknown): GameView {
  if (!canonicalActions.has(action)) return upgrade(action);
  const d = isRecord(data) ? data : {};
  const issue = text(d.issue_number);
  switch (action) {
    case "issue.opening":
      return notice([`第 ${issue} 期开始`], [], true);
    case "issue.stopping":
      return notice([`第 ${issue} 期封盘`]);
    case "issue.checkout":
      return notice([`第 ${issue} 期核对单 · 共 ${text(d.total_order_count)} 注`]);
    case "issue.drawing":
      return notice([`第 ${issue} 期开奖中`]);
    case "issue.finished": {
      const numbers = Array.isArray(d.draw_numbers) ? d.draw_numbers.map(text) : [];
      return notice(
        numbers.length > 0 ? [`第 ${issue} 期开奖`, numbers.join(" ")] : [`第 ${issue} 期开奖`],
      );
    }
    case "issue.terminated": {
      if (d.reason === "shuffle") return notice(["本靴结束 · 正在洗牌"]);
      const title = d.reason === "admin_stop" ? "已停盘" : "维护中";
      const message = text(d.message);
      return notice(message ? [title, message] : [title]);
    }
    case "issue.countdown":
      return notice([d.phase === "betting" ? "投注中" : "封盘中", `${text(d.remaining_seconds)}s`]);
    case "live.changed":
      return notice(["直播状态变更", text(d.status)]);
    case "order.placed":
      return notice(["下注", text(d.betting_number), text(d.betting_amount)]);
    case "order.checked":
      return notice(
        ["注单审核"],
        ordersOf(data).map((o) => [
          text(o.betting_number),
          `x${text(o.betting_odds)}`,
          text(o.betting_amount),
        ]),
      );
    case "order.settled":
      return notice(
        ["结算"],
        ordersOf(data).map((o) => [
          text(o.betting_number),
          winningText(o.winning_status),
          text(o.winning_amount),
        ]),
      );
    case "order.rejected": {
      const reason = text(d.reason);
      return notice(reason ? ["下注被拒", `(${reason})`] : ["下注被拒"]);
    }
    case "order.canceled":
      return notice(["注单已取消 ", text(d.order_id)]);
    default:
      return upgrade(action);
  }
}
