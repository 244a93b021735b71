// The figures and pure decisions of the conversation window: opening state from the unread
// count, the first page's start, trimming bounds, message order and de-duplication.

import type { ChatWrap } from "./chat_wrap";

export const ORDER_FACTOR = 10_000;
export const KEEP_AROUND_VIEWPORT = 400;
export const MAX_UNREAD_ANCHOR = 300;
export const WINDOW_TRIM_SLACK = 200;
export const TRIM_THROTTLE_MS = 500;
/** The longest window that is never trimmed: 2 × 400 + 200. */
export const MAX_UNTRIMMED = 2 * KEEP_AROUND_VIEWPORT + WINDOW_TRIM_SLACK;
/** A page asked around a sequence starts this many messages before it. */
export const LOCATE_LEAD = 5;
/** A jump further than this from the reading position offers the way back. */
export const JUMP_BACK_DISTANCE = 5;

export interface OpeningState {
  browseToMessageSeq: number;
  /**
   * The last read sequence above which the unread messages begin, when the list anchors on them;
   * 0 when every message of the conversation is unread.
   */
  unreadBoundarySeq: number | undefined;
  shouldShowHistorySplit: boolean;
  /** The sequence the list anchors on at first (the first unread), when any. */
  anchorSeq: number | undefined;
  /** Where the first page starts when no open-at sequence is given. */
  fallbackStart: number | undefined;
}

/** Where a conversation opens from its unread count, its last sequence and an open-at sequence. */
export function openingState(
  unread: number,
  lastSeq: number,
  openAtSeq: number,
  pageSize: number,
): OpeningState {
  let browseTo = 0;
  let boundary: number | undefined;
  if (unread > 0 && lastSeq > 0) {
    // every message unread (a new conversation): the reading position is before the first one
    browseTo = Math.max(lastSeq - unread, 0);
    if (openAtSeq <= 0 && unread <= MAX_UNREAD_ANCHOR) boundary = browseTo;
  } else if (unread <= 0) {
    browseTo = Math.max(lastSeq, 0);
  }
  const anchorSeq = boundary !== undefined ? boundary + 1 : undefined;
  return {
    browseToMessageSeq: browseTo,
    unreadBoundarySeq: boundary,
    shouldShowHistorySplit: unread > 0,
    anchorSeq,
    fallbackStart: anchorSeq !== undefined && unread > pageSize ? anchorSeq : undefined,
  };
}

/** The start of the first page: the open-at sequence, else the fallback, else 0 (the bottom). */
export function firstPageStart(locateSeq: number, fallbackStart: number | undefined): number {
  if (locateSeq > 0) return locateSeq;
  return fallbackStart !== undefined && fallbackStart > 0 ? fallbackStart : 0;
}

/** The first sequence of a server page asked around `seq`. */
export function pageStartAround(seq: number): number {
  return Math.max(seq - LOCATE_LEAD, 0);
}

/**
 * The slice [start, end) of a window of `length` messages kept around the visible rows, or none
 * when nothing is cut.
 */
export function trimBounds(
  length: number,
  startIndex: number,
  endIndex: number,
): { start: number; end: number } | undefined {
  if (length <= MAX_UNTRIMMED) return undefined;
  const clamp = (i: number) => Math.min(Math.max(i, 0), length - 1);
  const s = clamp(startIndex);
  const e = clamp(endIndex);
  const start = s - KEEP_AROUND_VIEWPORT > WINDOW_TRIM_SLACK ? s - KEEP_AROUND_VIEWPORT : 0;
  const end =
    length - 1 - e - KEEP_AROUND_VIEWPORT > WINDOW_TRIM_SLACK
      ? e + KEEP_AROUND_VIEWPORT + 1
      : length;
  if (start === 0 && end === length) return undefined;
  return { start, end };
}

/** Whether a jump from the reading position to `seq` offers the way back. */
export function offersJumpBack(browseToSeq: number, seq: number): boolean {
  return browseToSeq > 0 && Math.abs(browseToSeq - seq) > JUMP_BACK_DISTANCE;
}

/**
 * Where a wrap without sequence sorts when nothing sequenced is there to follow: after every
 * sequenced message (10,000 × any sequence stays below it), by its time.
 */
export const UNSEQUENCED_ORDER_BASE = 1_000_000_000_000_000;

/**
 * The order of a wrap about to be appended: 10,000 × its sequence; without one, just after the
 * window's last message (just after that one's predecessor when it is the same message). An
 * empty window (its first page not in yet, or all it read deleted) has the conversation's last
 * message (`newest`) in its place, so that the history its pages bring sorts above the wrap;
 * with no sequenced message to follow at all the wrap sorts after any sequenced one, so that
 * history landing later still goes above it.
 */
export function fillOrder(wrap: ChatWrap, window: readonly ChatWrap[], newest?: ChatWrap): number {
  if (wrap.messageSeq) return wrap.messageSeq * ORDER_FACTOR;
  const afterAll = UNSEQUENCED_ORDER_BASE + wrap.timestamp;
  const last = window[window.length - 1];
  if (!last) {
    const seq = newest && newest.clientMsgNo !== wrap.clientMsgNo ? newest.messageSeq : 0;
    return seq > 0 ? seq * ORDER_FACTOR + 1 : afterAll;
  }
  if (last.clientMsgNo && last.clientMsgNo === wrap.clientMsgNo) {
    const before = window[window.length - 2];
    return before ? before.order + 1 : afterAll;
  }
  return last.order + 1;
}

export function sortByOrder<W extends ChatWrap>(list: W[]): W[] {
  return list.sort((a, b) => a.order - b.order);
}

/**
 * Drops later wraps of a `clientMsgNo` already seen (in place); the kept one takes over the
 * duplicate's media paths where its own are missing. Wraps without `clientMsgNo` all stay.
 */
export function dedupeByClientMsgNo<W extends ChatWrap>(list: W[]): W[] {
  const first = new Map<string, W>();
  let out = 0;
  for (const wrap of list) {
    const key = wrap.clientMsgNo;
    const kept = key ? first.get(key) : undefined;
    if (kept) {
      kept.localPath ||= wrap.localPath;
      kept.thumbPath ||= wrap.thumbPath;
      kept.mediaStatus ||= wrap.mediaStatus;
      continue;
    }
    if (key) first.set(key, wrap);
    list[out++] = wrap;
  }
  list.length = out;
  return list;
}

/** A copy of the list with each wrap linked to its neighbours. */
export function linkNeighbours<W extends ChatWrap>(list: readonly W[]): W[] {
  const out = list.slice();
  for (let i = 0; i < out.length; i++) {
    const wrap = out[i] as W;
    wrap.preMessage = out[i - 1];
    wrap.nextMessage = out[i + 1];
  }
  return out;
}
