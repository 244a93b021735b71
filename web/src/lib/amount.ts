// Amounts as services send them, as a JSON number or as decimal text ("12.50"), read as exact
// decimals: sums of them never drift the way sums of doubles do (10.1 + 20.2 is 30.3), and a
// text longer than a double carries ("12345678901234567.89") keeps every digit. Every amount the
// front end reads goes through `amountOf`, and every amount it shows through `formatAmount`.

import BigNumber from "bignumber.js";

export type Amount = BigNumber;

const ZERO = new BigNumber(0);
const DECIMAL_TEXT = /^[+-]?(\d+\.?\d*|\.\d+)(e[+-]?\d+)?$/i;

/**
 * The largest power of ten an amount may have, either way: written out, "1e999999" would be a
 * million digits from nine characters.
 */
const MAX_EXPONENT = 64;

const bounded = (value: Amount): Amount | undefined =>
  value.isFinite() && (value.isZero() || Math.abs(value.e ?? 0) <= MAX_EXPONENT)
    ? value
    : undefined;

/** A decimal text ("12.50", " -3 ", "1e3") as an exact decimal, when it is a number at all. */
export function parseDecimal(text: string): Amount | undefined {
  const trimmed = text.trim();
  if (!DECIMAL_TEXT.test(trimmed)) return undefined;
  return bounded(new BigNumber(trimmed));
}

/** A number, a decimal text, a bigint or an amount as an exact decimal; none for anything else. */
export function amountOf(value: unknown): Amount | undefined {
  if (BigNumber.isBigNumber(value)) return bounded(value);
  if (typeof value === "number") return bounded(new BigNumber(value));
  if (typeof value === "bigint") return bounded(new BigNumber(value.toString()));
  if (typeof value === "string") return parseDecimal(value);
  return undefined;
}

/** `amountOf`, with 0 for what is no amount. */
export function readAmount(value: unknown): Amount {
  return amountOf(value) ?? ZERO;
}

/** The exact sum of the amounts. */
export function sumAmounts(values: Iterable<unknown>): Amount {
  let sum = ZERO;
  for (const v of values) sum = sum.plus(readAmount(v));
  return sum;
}

export interface AmountFormat {
  /** The "zh-CN" thousands separators: "1,234.50". */
  grouped?: boolean;
  /** The further decimals the value has are kept ("0.125"); else two, rounded. */
  atLeast?: boolean;
}

/**
 * The one way an amount is shown: two decimals rounding half away from zero ("0.00", never
 * "-0.00"), written from the exact decimal (never through a double).
 */
export function formatAmount(value: Amount, format: AmountFormat = {}): string {
  const rounded =
    format.atLeast && (value.decimalPlaces() ?? 0) > 2
      ? value
      : value.decimalPlaces(2, BigNumber.ROUND_HALF_UP);
  const text = (rounded.isZero() ? ZERO : rounded).toFixed(
    Math.max(2, rounded.decimalPlaces() ?? 0),
  );
  if (!format.grouped) return text;
  const [whole = "", fraction] = text.split(".");
  const grouped = whole.replace(/\B(?=(\d{3})+$)/g, ",");
  return fraction === undefined ? grouped : `${grouped}.${fraction}`;
}

/** "30.30", "-2.00": an amount with two decimals; what is no amount shows "0.00". */
export function amountText(value: unknown): string {
  return formatAmount(readAmount(value));
}

/** "+1.50", "-2.00", "0.00": with "+" before a value above 0. */
export function signedAmountText(value: unknown): string {
  const text = amountText(value);
  return (readAmount(value).gt(0) && text !== "0.00" ? "+" : "") + text;
}
