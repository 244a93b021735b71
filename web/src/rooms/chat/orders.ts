// The order and settlement tables of the room chat's game bubbles.

import { readAmount, sumAmounts, type Amount } from "../../lib/amount";
import { isRecord } from "../../lib/json";
import { findPlayByCode, type PlayConfig } from "../game/plays";
import { toNumber } from "./chat_message";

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

/** Per user, the exact sum staked on each play code. */
export function aggregateOrders(
  orders: readonly unknown[],
  plays: readonly PlayConfig[],
): Map<string, Map<string, Amount>> {
  const users = new Map<string, Map<string, Amount>>();
  for (const order of orders) {
    if (!isRecord(order)) continue;
    const uid = userOf(order);
    const byCode = users.get(uid) ?? new Map<string, Amount>();
    const code = orderCode(order, plays);
    const sum = byCode.get(code);
    const amount = readAmount(order.betting_amount);
    byCode.set(code, sum ? sum.plus(amount) : amount);
    users.set(uid, byCode);
  }
  return users;
}

/** The play groups that have a non-zero total in any of their columns. */
export function groupsWithStakes(users: Map<string, Map<string, Amount>>): (readonly string[])[] {
  return BACCARAT_PLAY_GROUPS.filter((group) =>
    group.some((code) => [...users.values()].some((codes) => codes.get(code)?.isZero() === false)),
  );
}

export interface SettlementRow {
  uid: string;
  stake: Amount;
  payout: Amount;
  profit: Amount;
  cashback: Amount;
  points: Amount;
}

const positiveSum = (list: unknown, key: string): Amount =>
  sumAmounts(
    (Array.isArray(list) ? list.filter(isRecord) : [])
      .map((e) => readAmount(e[key]))
      .filter((n) => n.gt(0)),
  );

export function settlementRows(settlements: readonly unknown[]): SettlementRow[] {
  const zero = readAmount(0);
  const rows = new Map<string, SettlementRow>();
  for (const entry of settlements) {
    if (!isRecord(entry)) continue;
    const uid = userOf(entry);
    const row = rows.get(uid) ?? {
      uid,
      stake: zero,
      payout: zero,
      profit: zero,
      cashback: zero,
      points: zero,
    };
    row.stake = row.stake.plus(readAmount(entry.betting_amount));
    row.payout = row.payout.plus(readAmount(entry.amount_after_tax ?? entry.winning_amount ?? 0));
    const rewards = isRecord(entry.rewards) ? entry.rewards : {};
    row.cashback = row.cashback.plus(positiveSum(rewards.cashbacks, "amount"));
    row.points = row.points.plus(positiveSum(rewards.points, "points"));
    row.profit = row.payout.minus(row.stake);
    rows.set(uid, row);
  }
  return [...rows.values()];
}

/** The total row of the settlement table: every column summed over the users. */
export function settlementTotal(rows: readonly SettlementRow[]): Omit<SettlementRow, "uid"> {
  const sum = (key: Exclude<keyof SettlementRow, "uid">) => sumAmounts(rows.map((r) => r[key]));
  return {
    stake: sum("stake"),
    payout: sum("payout"),
    profit: sum("profit"),
    cashback: sum("cashback"),
    points: sum("points"),
  };
}

/** The title line's figures: the data's totals, else counted from its orders (exact). */
export function orderTotals(data: Record<string, unknown>): { count: number; amount: Amount } {
  const orders = Array.isArray(data.orders) ? data.orders.filter(isRecord) : [];
  return {
    count: data.total_order_count !== undefined ? toNumber(data.total_order_count) : orders.length,
    amount:
      data.total_betting_amount !== undefined
        ? readAmount(data.total_betting_amount)
        : sumAmounts(orders.map((o) => o.betting_amount)),
  };
}
