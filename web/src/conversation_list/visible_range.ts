// The list draws only the rows in view and a few around them; every row is one height.

export const ROW_HEIGHT = 68;

/** Rows drawn above and below the visible ones. */
export const OVERSCAN = 8;

/** The rows to draw: those in view and a few around them (all rows are one height). */
export function visibleRange(
  count: number,
  scrollTop: number,
  viewHeight: number,
): { first: number; last: number } {
  const first = Math.max(0, Math.floor(scrollTop / ROW_HEIGHT) - OVERSCAN);
  const last = Math.min(count, Math.ceil((scrollTop + viewHeight) / ROW_HEIGHT) + OVERSCAN);
  return { first, last: Math.max(first, last) };
}
