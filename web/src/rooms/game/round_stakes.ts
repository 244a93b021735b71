// The signed-in user's stakes of the current round, and the countdown of its phases, as pure
// state steps over the room's game messages.

import { readAmount, sumAmounts, type Amount } from "../../lib/amount";
import { findPlayByCode, type PlayConfig } from "./plays";

export interface RoundStakes {
  /** code → the amount shown on it */
  amounts: ReadonlyMap<string, Amount>;
  /** order id → its code and amount */
  orders: ReadonlyMap<string, { code: string; amount: Amount }>;
  /** code → its current order id */
  current: ReadonlyMap<string, string>;
}

export const emptyStakes = (): RoundStakes => ({
  amounts: new Map(),
  orders: new Map(),
  current: new Map(),
});

const toNumber = (v: unknown): number => {
  const n = typeof v === "number" ? v : Number(v);
  return Number.isFinite(n) ? n : 0;
};

const textOf = (v: unknown): string =>
  typeof v === "string" ? v : typeof v === "number" || typeof v === "bigint" ? String(v) : "";

/** A later order on a play replaces the amount shown on it; it does not add. */
export function stakePlaced(
  state: RoundStakes,
  plays: readonly PlayConfig[],
  data: { order_id?: unknown; betting_number?: unknown; betting_amount?: unknown },
): RoundStakes {
  const raw = Array.isArray(data.betting_number) ? data.betting_number[0] : data.betting_number;
  const rawCode = textOf(raw);
  const code = findPlayByCode(plays, rawCode)?.betting_number ?? rawCode;
  const amount = readAmount(data.betting_amount);
  const amounts = new Map(state.amounts).set(code, amount);
  const orderId = textOf(data.order_id);
  if (!orderId) return { ...state, amounts };
  const orders = new Map(state.orders);
  const previous = state.current.get(code);
  if (previous !== undefined) orders.delete(previous);
  orders.set(orderId, { code, amount });
  return { amounts, orders, current: new Map(state.current).set(code, orderId) };
}

/** Cancelling the play's current order shows 0; cancelling an older one changes nothing. */
export function stakeCanceled(state: RoundStakes, orderId: unknown): RoundStakes {
  const id = textOf(orderId);
  const order = id ? state.orders.get(id) : undefined;
  if (!order) return state;
  const orders = new Map(state.orders);
  orders.delete(id);
  if (state.current.get(order.code) !== id) return { ...state, orders };
  const current = new Map(state.current);
  current.delete(order.code);
  return { orders, current, amounts: new Map(state.amounts).set(order.code, readAmount(0)) };
}

/** The sum of the round's amounts, exact. */
export const roundTotal = (state: RoundStakes): Amount => sumAmounts(state.amounts.values());

export type Countdown =
  | { phase: string; remaining: number; total: number }
  | { phase: "drawing" }
  | { phase: "terminated"; reason: string };

export interface CountdownState {
  shown: Countdown | undefined;
  base: { phase: string; total: number } | undefined;
}

export const noCountdown = (): CountdownState => ({ shown: undefined, base: undefined });

/** The game actions that change the countdown; the room's others leave it as it is. */
export const COUNTDOWN_ACTIONS: ReadonlySet<string> = new Set([
  "issue.countdown",
  "issue.drawing",
  "issue.terminated",
  "issue.opening",
]);

/** A step of the countdown on a game message of the room. */
export function countdownOnMessage(
  state: CountdownState,
  action: string,
  data: Record<string, unknown>,
): CountdownState {
  switch (action) {
    case "issue.countdown": {
      const phase = textOf(data.phase);
      const remaining = toNumber(data.remaining_seconds);
      const base =
        state.base && state.base.phase === phase ? state.base : { phase, total: remaining };
      return { base, shown: { phase, remaining, total: base.total } };
    }
    case "issue.drawing":
      return { base: undefined, shown: { phase: "drawing" } };
    case "issue.terminated":
      return {
        base: undefined,
        shown: { phase: "terminated", reason: textOf(data.reason) || "maintenance" },
      };
    case "issue.opening":
      return { ...state, base: undefined };
    default:
      return state;
  }
}

/** One second of local counting between the server's messages. */
export function countdownTick(state: CountdownState): CountdownState {
  const shown = state.shown;
  if (!shown || !("remaining" in shown)) return state;
  if ((shown.phase !== "betting" && shown.phase !== "stopping") || shown.remaining <= 0)
    return state;
  return { ...state, shown: { ...shown, remaining: shown.remaining - 1 } };
}

/** The countdown ring's time: "m:ss" from a minute up, else the seconds. */
export function countdownText(seconds: number): string {
  if (seconds < 60) return String(seconds);
  return `${Math.floor(seconds / 60)}:${String(seconds % 60).padStart(2, "0")}`;
}
