// Money of the payment API: held as whole cents, read from and written to JSON as decimal
// numbers with at most two decimals (10.5 is 1050 cents).

/** Cents of a JSON amount (number or decimal text); undefined when it is not a positive amount
 * of at most two decimals. */
export function centsOf(value: unknown): number | undefined {
  const text = typeof value === "number" ? String(value) : typeof value === "string" ? value : "";
  const m = /^(\d{1,12})(?:\.(\d{1,2}))?$/.exec(text.trim());
  if (!m) return undefined;
  const cents = Number(m[1]) * 100 + Number((m[2] ?? "").padEnd(2, "0"));
  return cents > 0 ? cents : undefined;
}

/** The JSON number of an amount in cents (1050 → 10.5). */
export function amountOf(cents: number): number {
  return cents / 100;
}

/** "10.50" for 1050 cents: the form of the service's messages. */
export function amountText(cents: number): string {
  const sign = cents < 0 ? "-" : "";
  const abs = Math.abs(cents);
  return `${sign}${Math.floor(abs / 100)}.${String(abs % 100).padStart(2, "0")}`;
}

/** A fee in cents: amount × rate, rounded half up to a cent. */
export function feeOf(cents: number, rate: number): number {
  return rate > 0 ? Math.round(cents * rate) : 0;
}
