// The pinned bar's rules: entries newest pinned first, the text of an entry, the position kept
// across reloads, and the clicks that move on (a click within two seconds of the previous one
// advances before it jumps).

import type { PinnedEntry } from "./pinned_entry";

export const TEXT_CUT = 80;
export const QUICK_CLICK_MS = 2000;

/** Newest pinned first (equal times keep their stored order). */
export function newestFirst(entries: readonly PinnedEntry[]): PinnedEntry[] {
  return [...entries].sort((a, b) => b.pinnedAt - a.pinnedAt);
}

/** What the bar and the list show of an entry's message. */
export function entryText(
  entry: Pick<PinnedEntry, "content" | "contentType" | "messageId">,
): string {
  if (entry.contentType === 2) return "[图片]";
  if (entry.contentType === 4) return "[语音]";
  if (entry.contentType === 5) return "[视频]";
  if (!entry.content) return `置顶消息 (${entry.messageId.slice(-8)})`;
  const chars = Array.from(entry.content);
  return chars.length > TEXT_CUT ? `${chars.slice(0, TEXT_CUT).join("")}...` : entry.content;
}

export interface BarPosition {
  index: number;
  /** The time of the last click on the message part, or undefined. */
  lastClick: number | undefined;
}

export const startPosition: BarPosition = { index: 0, lastClick: undefined };

/** The position after a reload: kept unless it is beyond the end. */
export function keptPosition(position: BarPosition, count: number): BarPosition {
  return position.index < count ? position : { ...position, index: 0 };
}

/** A click on the message part: which entry to jump to, and the new position. */
export function clickMessage(position: BarPosition, count: number, now: number): BarPosition {
  const quick = position.lastClick !== undefined && now - position.lastClick <= QUICK_CLICK_MS;
  const index = count > 1 && quick ? (position.index + 1) % count : position.index;
  return { index, lastClick: now };
}

/** A click on the counter: the next entry, forgetting the last click. */
export function clickCounter(position: BarPosition, count: number): BarPosition {
  return { index: count > 0 ? (position.index + 1) % count : 0, lastClick: undefined };
}

/** Whether two lists differ in what the bar draws (ids and pinning times). */
export function sameEntries(a: readonly PinnedEntry[], b: readonly PinnedEntry[]): boolean {
  return (
    a.length === b.length &&
    a.every((e, i) => e.messageId === b[i]?.messageId && e.pinnedAt === b[i]?.pinnedAt)
  );
}
