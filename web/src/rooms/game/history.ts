// The bet history's request and rows: time and result filters, the play's label, the drawn
// result's text and the order's profit.

import { amountText, readAmount, signedAmountText, sumAmounts } from "../../lib/amount";
import type { OrderRecord, OrdersQuery } from "../api/rooms_api";
import { parseDrawResult } from "../roads/results";
import { OrderStatus, WinningStatus } from "./game_meta";
import { findPlayByCode, type PlayConfig } from "./plays";

export type TimeFilter = "today" | "yesterday" | "week" | "all";
export type ResultFilter = "all" | "won" | "lost";
export const HISTORY_PAGE_SIZE = 10;

/** The calendar day in UTC ("YYYY-MM-DD"), `days` before `now`. */
const dayOf = (now: Date, days: number) =>
  new Date(now.getTime() - days * 86_400_000).toISOString().slice(0, 10);

export function historyQuery(
  roomId: string,
  time: TimeFilter,
  result: ResultFilter,
  page: number,
  now: Date,
): OrdersQuery {
  const query: OrdersQuery = { room_id: roomId, page, page_size: HISTORY_PAGE_SIZE };
  if (time === "today")
    Object.assign(query, { start_date: dayOf(now, 0), end_date: dayOf(now, 0) });
  if (time === "yesterday")
    Object.assign(query, { start_date: dayOf(now, 1), end_date: dayOf(now, 1) });
  if (time === "week") Object.assign(query, { start_date: dayOf(now, 6), end_date: dayOf(now, 0) });
  if (result === "won") query.winning_status = WinningStatus.Won;
  if (result === "lost") query.winning_status = WinningStatus.Lost;
  return query;
}

export const pageCount = (total: number) => Math.max(1, Math.ceil(total / HISTORY_PAGE_SIZE));

export function playLabel(order: OrderRecord, plays: readonly PlayConfig[]): string {
  const code = order.betting_number?.[0];
  return (
    findPlayByCode(plays, code)?.display_name ||
    findPlayByCode(plays, order.betting_play_id)?.display_name ||
    code ||
    order.betting_type ||
    "未知"
  );
}

/** "庄 6对 vs 闲 3 庄赢", "和局" for a tie; "—" without a result. */
export function drawText(order: OrderRecord): string {
  const r = parseDrawResult(order.drawing_numbers);
  if (!r) return "—";
  const banker = `庄 ${r.bankerScore}${r.bankerPair ? "对" : ""}`;
  const player = `闲 ${r.playerScore}${r.playerPair ? "对" : ""}`;
  return `${banker} vs ${player} ${r.winner === "和" ? "和局" : `${r.winner}赢`}`;
}

export function resultText(order: OrderRecord): string {
  if (!parseDrawResult(order.drawing_numbers)) return "—";
  if (order.winning_status === WinningStatus.Won) return "赢";
  if (order.winning_status === WinningStatus.Lost) return "输";
  if (order.winning_status === WinningStatus.Refund) return "和";
  return "—";
}

/** The right-hand state of a row: revoked, pending, or the signed profit with its colour. */
export function orderState(order: OrderRecord): { text: string; color: string } {
  if (order.status === OrderStatus.Revoked) return { text: "已撤销", color: "grey" };
  if (order.winning_status === WinningStatus.Pending) return { text: "待开奖", color: "grey" };
  const p = readAmount(order.profit);
  return { text: signedAmountText(p), color: p.gt(0) ? "green" : p.lt(0) ? "red" : "grey" };
}

/** The exact sum of the listed orders' profits, "+" when not negative. */
export function profitSum(orders: readonly OrderRecord[]): {
  text: string;
  color: "green" | "red";
} {
  const sum = sumAmounts(orders.map((o) => o.profit));
  const text = amountText(sum);
  return text.startsWith("-") ? { text, color: "red" } : { text: `+${text}`, color: "green" };
}

const two = (n: number) => String(n).padStart(2, "0");

/** "12月15日 18:03:09": the day from the UTC date, the clock in local time. */
export function orderTimeText(order: OrderRecord): string {
  const text = order.order_time || order.created_at || "";
  const date = new Date(text);
  if (Number.isNaN(date.getTime())) return "";
  const [, month = "", day = ""] = date.toISOString().slice(0, 10).split("-");
  return `${month}月${day}日 ${two(date.getHours())}:${two(date.getMinutes())}:${two(date.getSeconds())}`;
}
