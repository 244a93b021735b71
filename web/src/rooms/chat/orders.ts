// The order and settlement tables of the room chat's game bubbles.

import { isRecord } from "../../lib/json";
import { findPlayByCode, type PlayConfig } from "../game/plays";
import { toAmount } from "./chat_message";

export const BACCARAT_PLAY_GROUPS: readonly (readonly string[])[] = [
  ["B", "P", "T", "BP", "PP"],
  ["AP", "L6", "BL6", "SL6"],
  ["SB", "FB", "D7", "P8"],
];

const text = (v: unknown): string =>
  typeof v === "string" ? v : typeof v === "number" || typeof v === "bigint" ? String(v) : "";

const userOf = (entry: Record<string, unknown>) => text(entry.uid) || "?";

/** The code of an order, by the play's own code when the configuration knows it. */
export function orderCode(order: Record<string, unknown>, plays: readonly PlayConfig[]): string {
  const n = order.betting_number;
  const raw = Array.isArray(n) ? text(n[0]) : text(n) || text(order.lottery_play_id);
  return findPlayByCode(plays, raw)?.betting_number ?? raw;
}

/** Per user, the sum staked on each play code. */
export function aggregateOrders(
  orders: readonly unknown[],
  plays: readonly PlayConfig[],
): Map<string, Map<string, number>> {
  const users = new Map<string, Map<string, number>>();
  for (const order of orders) {
    if (!isRecord(order)) continue;
    const uid = userOf(order);
    const byCode = users.get(uid) ?? new Map<string, number>();
    const code = orderCode(order, plays);
    byCode.set(code, (byCode.get(code) ?? 0) + toAmount(order.betting_amount));
    users.set(uid, byCode);
  }
  return users;
}

/** The play groups that have a non-zero total in any of their columns. */
export function groupsWithStakes(users: Map<string, Map<string, number>>): (readonly string[])[] {
  return BACCARAT_PLAY_GROUPS.filter((group) =>
    group.some((code) => [...users.values()].some((codes) => (codes.get(code) ?? 0) !== 0)),
  );
}

export interface SettlementRow {
  uid: string;
  stake: number;
  payout: number;
  profit: number;
  cashback: number;
  points: number;
}

const positiveSum = (list: unknown, key: string): number =>
  Array.isArray(list)
    ? list.filter(isRecord).reduce((sum, e) => sum + Math.max(0, toAmount(e[key])), 0)
    : 0;

export function settlementRows(settlements: readonly unknown[]): SettlementRow[] {
  const rows = new Map<string, SettlementRow>();
  for (const entry of settlements) {
    if (!isRecord(entry)) continue;
    const uid = userOf(entry);
    const row = rows.get(uid) ?? { uid, stake: 0, payout: 0, profit: 0, cashback: 0, points: 0 };
    row.stake += toAmount(entry.betting_amount);
    row.payout += toAmount(entry.amount_after_tax ?? entry.winning_amount ?? 0);
    const rewards = isRecord(entry.rewards) ? entry.rewards : {};
    row.cashback += positiveSum(rewards.cashbacks, "amount");
    row.points += positiveSum(rewards.points, "points");
    row.profit = row.payout - row.stake;
    rows.set(uid, row);
  }
  return [...rows.values()];
}

/** "+1.50", "-2.00", "0.00". */
export const signedMoney = (n: number): string => (n > 0 ? "+" : "") + n.toFixed(2);

/** The title line's figures: the data's totals, else counted from its orders. */
export function orderTotals(data: Record<string, unknown>): { count: number; amount: number } {
  const orders = Array.isArray(data.orders) ? data.orders.filter(isRecord) : [];
  return {
    count: data.total_order_count !== undefined ? toAmount(data.total_order_count) : orders.length,
    amount:
      data.total_betting_amount !== undefined
        ? toAmount(data.total_betting_amount)
        : orders.reduce((sum, o) => sum + toAmount(o.betting_amount), 0),
  };
}
