// Amounts as the wallet types, computes and shows them: typed texts are read as exact decimals
// (never floating-point sums, so 0.1 × 3 is 0.30) and shown in the "zh-CN" number format.

import BigNumber from "bignumber.js";

export type Decimal = BigNumber;

const DECIMAL = /^[+-]?(\d+\.?\d*|\.\d+)(e[+-]?\d+)?$/i;

/** The typed amount as an exact decimal, when it is a number at all. */
export function parseDecimal(text: string): Decimal | undefined {
  const trimmed = text.trim();
  if (!DECIMAL.test(trimmed)) return undefined;
  const value = new BigNumber(trimmed);
  return value.isFinite() ? value : undefined;
}

/** The typed amount when it is a number greater than 0. */
export function positiveAmount(text: string): Decimal | undefined {
  const value = parseDecimal(text);
  return value && value.gt(0) ? value : undefined;
}

/** The typed count when it is a whole number greater than 0. */
export function positiveCount(text: string): number | undefined {
  const trimmed = text.trim();
  if (!/^\d+$/.test(trimmed)) return undefined;
  const count = Number(trimmed);
  return count > 0 && Number.isSafeInteger(count) ? count : undefined;
}

const formats = new Map<string, Intl.NumberFormat>();

function format(min: number, max: number): Intl.NumberFormat {
  const key = `${min}:${max}`;
  let f = formats.get(key);
  if (!f) {
    f = new Intl.NumberFormat("zh-CN", {
      minimumFractionDigits: min,
      maximumFractionDigits: max,
    });
    formats.set(key, f);
  }
  return f;
}

/**
 * An amount in the "zh-CN" format with two decimals ("1,234.50"); `atLeast` keeps more decimals
 * when the value has them. Rounds half away from zero on the exact decimal.
 */
export function money(value: BigNumber.Value, atLeast = false): string {
  if (typeof value === "string" && !DECIMAL.test(value.trim())) return "--";
  const n = new BigNumber(typeof value === "string" ? value.trim() : value);
  if (!n.isFinite()) return "--";
  const fixed = atLeast ? n.toFixed() : n.toFixed(2, BigNumber.ROUND_HALF_UP);
  // a decimal text is formatted exactly (no trip through a double)
  return format(2, atLeast ? 20 : 2).format(fixed as unknown as number);
}

/** A fee rate as a percentage with two decimals (0.01 → "1.00%"). */
export function percent(rate: number): string {
  return `${new BigNumber(rate).times(100).toFixed(2, BigNumber.ROUND_HALF_UP)}%`;
}

/** The fee of an amount at a rate, exact. */
export function feeOf(amount: Decimal, rate: number): Decimal {
  return amount.times(rate);
}
