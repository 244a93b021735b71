// Amounts as services send them, as a JSON number or as decimal text ("12.50"), read as exact
// decimals: sums of them never drift the way sums of doubles do (10.1 + 20.2 is 30.3), and
// they print with two decimals.

import BigNumber from "bignumber.js";

export type Amount = BigNumber;

const ZERO = new BigNumber(0);
const DECIMAL_TEXT = /^[+-]?(\d+\.?\d*|\.\d+)(e[+-]?\d+)?$/i;

/** A decimal text ("12.50", " -3 ", "1e3") as an exact decimal, when it is a number at all. */
export function parseDecimal(text: string): Amount | undefined {
  const trimmed = text.trim();
  if (!DECIMAL_TEXT.test(trimmed)) return undefined;
  const value = new BigNumber(trimmed);
  return value.isFinite() ? value : undefined;
}

/** A number, a decimal text, a bigint or an amount as an exact decimal; anything else is 0. */
export function readAmount(value: unknown): Amount {
  if (BigNumber.isBigNumber(value)) return value.isFinite() ? value : ZERO;
  if (typeof value === "number") return Number.isFinite(value) ? new BigNumber(value) : ZERO;
  if (typeof value === "bigint") return new BigNumber(value.toString());
  if (typeof value === "string") return parseDecimal(value) ?? ZERO;
  return ZERO;
}

/** The exact sum of the amounts. */
export function sumAmounts(values: Iterable<unknown>): Amount {
  let sum = ZERO;
  for (const v of values) sum = sum.plus(readAmount(v));
  return sum;
}

/** "30.30", "-2.00": two decimals, rounding half away from zero ("0.00", never "-0.00"). */
export function amountText(value: unknown): string {
  const rounded = readAmount(value).decimalPlaces(2, BigNumber.ROUND_HALF_UP);
  return (rounded.isZero() ? ZERO : rounded).toFixed(2);
}

/** "+1.50", "-2.00", "0.00": with "+" before a value above 0. */
export function signedAmountText(value: unknown): string {
  const text = amountText(value);
  return (readAmount(value).gt(0) && text !== "0.00" ? "+" : "") + text;
}
