// The decisions of the chat scroller, apart from the DOM: which rows are visible, whether the
// list is at its bottom, when an end is reached (once per approach), where a row scrolls to,
// and how measured anchors put the rows back where the reader had them.

export const AT_BOTTOM_THRESHOLD = 80;
export const REACH_THRESHOLD = 400;
export const MAX_ANCHORS = 5;
/** Restoring an anchor moves the list only when it is off by more than this. */
export const ANCHOR_TOLERANCE_PX = 0.5;

export interface RowBox {
  key: string;
  top: number;
  bottom: number;
}

export interface Viewport {
  scrollTop: number;
  /** The visible height. */
  height: number;
  /** The content height. */
  scrollHeight: number;
}

export type Align = "start" | "center" | "end";

export interface Anchor {
  key: string;
  /** Row top minus scroll position. */
  offset: number;
}

export function maxScrollTop(v: Viewport): number {
  return Math.max(v.scrollHeight - v.height, 0);
}

export function isAtBottom(v: Viewport, threshold = AT_BOTTOM_THRESHOLD): boolean {
  return v.scrollHeight - v.scrollTop - v.height <= threshold;
}

/** The first row whose bottom lies below `y` (rows sorted top-down); rows.length when none. */
function firstBottomBelow(rows: readonly RowBox[], y: number): number {
  let lo = 0;
  let hi = rows.length;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if ((rows[mid] as RowBox).bottom > y) hi = mid;
    else lo = mid + 1;
  }
  return lo;
}

/** The last row whose top lies above `y`; -1 when none. */
function lastTopAbove(rows: readonly RowBox[], y: number): number {
  let lo = 0;
  let hi = rows.length;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if ((rows[mid] as RowBox).top < y) lo = mid + 1;
    else hi = mid;
  }
  return lo - 1;
}

/** The indexes of the first and last visible rows; (0, 0) without rows. */
export function visibleRange(rows: readonly RowBox[], v: Viewport): [number, number] {
  if (rows.length === 0) return [0, 0];
  let first = firstBottomBelow(rows, v.scrollTop);
  if (first >= rows.length) first = 0;
  const last = Math.max(first, lastTopAbove(rows, v.scrollTop + v.height));
  return [first, last];
}

/** Up to five anchors from the first visible row downwards. */
export function captureAnchors(rows: readonly RowBox[], v: Viewport): Anchor[] {
  if (rows.length === 0) return [];
  const [first] = visibleRange(rows, v);
  return rows
    .slice(first, first + MAX_ANCHORS)
    .map((row) => ({ key: row.key, offset: row.top - v.scrollTop }));
}

/**
 * The scroll position that puts the first remembered row that still exists back at its
 * distance from the top, or none when no row exists or the move would be within 0.5 px.
 */
export function restoreAnchors(
  anchors: readonly Anchor[],
  rowTop: (key: string) => number | undefined,
  v: Viewport,
): number | undefined {
  for (const anchor of anchors) {
    const top = rowTop(anchor.key);
    if (top === undefined) continue;
    const target = clamp(top - anchor.offset, 0, maxScrollTop(v));
    return Math.abs(target - v.scrollTop) > ANCHOR_TOLERANCE_PX ? target : undefined;
  }
  return undefined;
}

/** Where a row scrolls to for an alignment, within the scroll range. */
export function scrollTargetFor(row: RowBox, align: Align, v: Viewport): number {
  const height = row.bottom - row.top;
  let target: number;
  if (align === "start") target = row.top;
  else if (align === "end") target = row.bottom - v.height;
  else target = row.top - (v.height - height) / 2;
  return clamp(target, 0, maxScrollTop(v));
}

/** What to do after the rows changed: keep to the bottom, put the anchors back, or nothing. */
export function afterRowsChanged(
  before: { atBottom: boolean; contentHeight: number },
  contentHeight: number,
): "none" | "bottom" | "anchors" {
  if (contentHeight === before.contentHeight) return "none";
  return before.atBottom ? "bottom" : "anchors";
}

/**
 * Reports each end once per approach: armed again once the list moves away from it, or when rows
 * arrive at it (a report while the last page was still coming is not lost).
 */
export class EndWatch {
  private startArmed = true;
  private endArmed = true;

  constructor(private readonly threshold = REACH_THRESHOLD) {}

  watchStartAgain(): void {
    this.startArmed = true;
  }

  watchEndAgain(): void {
    this.endArmed = true;
  }

  check(v: Viewport): { reachStart: boolean; reachEnd: boolean } {
    let reachStart = false;
    let reachEnd = false;
    if (v.scrollTop <= this.threshold) {
      if (this.startArmed) {
        this.startArmed = false;
        reachStart = true;
      }
    } else {
      this.startArmed = true;
    }
    if (v.scrollHeight - v.scrollTop - v.height <= this.threshold) {
      if (this.endArmed) {
        this.endArmed = false;
        reachEnd = true;
      }
    } else {
      this.endArmed = true;
    }
    return { reachStart, reachEnd };
  }
}

function clamp(n: number, lo: number, hi: number): number {
  return Math.min(Math.max(n, lo), hi);
}
