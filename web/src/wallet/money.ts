// Amounts as the wallet types, computes and shows them: typed texts are read as exact decimals
// (never floating-point sums, so 0.1 × 3 is 0.30) and shown in the "zh-CN" number format.

import BigNumber from "bignumber.js";
import { amountOf, formatAmount, parseDecimal } from "../lib/amount";

export type Decimal = BigNumber;

/** The typed amount as an exact decimal, when it is a number at all. */
export { parseDecimal };

/** Amounts go to the payment API to the cent. */
export const AMOUNT_DECIMALS = 2;
export const TOO_MANY_DECIMALS = "金额最多两位小数";
export const NOT_EXACT = "金额过大，无法精确发送";

/** The JSON number that carries the amount exactly (its shortest text is the amount), if any. */
export function exactNumber(value: Decimal): number | undefined {
  const n = value.toNumber();
  return Number.isFinite(n) && new BigNumber(String(n)).eq(value) ? n : undefined;
}

/**
 * Why an amount cannot be sent as it is shown: more than two decimals (the dialogs show two),
 * or more digits than a JSON number carries. Nothing for an amount that can.
 */
export function amountProblem(value: Decimal): string | undefined {
  if ((value.decimalPlaces() ?? 0) > AMOUNT_DECIMALS) return TOO_MANY_DECIMALS;
  return exactNumber(value) === undefined ? NOT_EXACT : undefined;
}

/** The hint under an amount field: why the typed number cannot be sent, when it cannot. */
export function amountHint(text: string): string | undefined {
  const value = parseDecimal(text);
  return value && amountProblem(value);
}

/** A typed amount greater than 0 that can be sent exactly as shown. */
export interface SendableAmount {
  value: Decimal;
  /** The number the request carries: exactly `value`. */
  json: number;
}

/** The typed amount when it is a number greater than 0 that can be sent as shown. */
export function positiveAmount(text: string): SendableAmount | undefined {
  const value = parseDecimal(text);
  if (!value || !value.gt(0)) return undefined;
  return sendable(value);
}

/** The amount with the number that carries it, when it can be sent as shown. */
export function sendable(value: Decimal): SendableAmount | undefined {
  // no problem: the JSON number carries the amount exactly
  return amountProblem(value) === undefined ? { value, json: value.toNumber() } : undefined;
}

/** The typed count when it is a whole number greater than 0. */
export function positiveCount(text: string): number | undefined {
  const trimmed = text.trim();
  if (!/^\d+$/.test(trimmed)) return undefined;
  const count = Number(trimmed);
  return count > 0 && Number.isSafeInteger(count) ? count : undefined;
}

/**
 * An amount as the wallet shows it: the "zh-CN" format with two decimals ("1,234.50"); `atLeast`
 * keeps more decimals when the value has them. What is no amount shows "--".
 */
export function money(value: unknown, atLeast = false): string {
  const amount = amountOf(value);
  return amount ? formatAmount(amount, { grouped: true, atLeast }) : "--";
}

/** A fee rate as a percentage with two decimals (0.01 → "1.00%"). */
export function percent(rate: number): string {
  return `${new BigNumber(rate).times(100).toFixed(2, BigNumber.ROUND_HALF_UP)}%`;
}

/** The fee of an amount at a rate, exact. */
export function feeOf(amount: Decimal, rate: number): Decimal {
  return amount.times(rate);
}
