// The order of the conversation list: newest first, pinned conversations above all others.
// Equal keys keep their previous order.

import type { ConversationWrap } from "../data/conversation_wrap";

/** Added to the timestamp (seconds) of a pinned conversation. */
export const PINNED_BOOST = 1_000_000_000_000;

/** Pinned when its channel information says so, else when its extra says `top` 1. */
export function isPinned(wrap: ConversationWrap): boolean {
  const info = wrap.channelInfo;
  if (info?.top) return true;
  return wrap.extra.top === 1;
}

export function sortKey(wrap: ConversationWrap): number {
  return wrap.timestamp + (isPinned(wrap) ? PINNED_BOOST : 0);
}

/** Sorts in place (stable) and returns the list. */
export function sortConversations(list: ConversationWrap[] | undefined): ConversationWrap[] {
  if (!list || list.length === 0) return list ?? [];
  if (!nearlySorted(list)) sortByKeys(list);
  return list;
}

/**
 * Insertion sort while it stays cheap: a list sorted but for a few rows (a conversation's new
 * message moves it up) is sorted with a few key reads and moves, nothing allocated. Past a
 * budget of moves it gives up, the list still a permutation in which no two rows of equal keys
 * have changed places, so the full sort's order is the same. A key that is not a number is left
 * to the full sort before anything moves.
 */
function nearlySorted(list: ConversationWrap[]): boolean {
  for (const row of list) if (Number.isNaN(sortKey(row))) return false;
  let budget = 2 * list.length + 16;
  for (let i = 1; i < list.length; i++) {
    const row = list[i] as ConversationWrap;
    const key = sortKey(row);
    let at = i;
    for (; at > 0 && sortKey(list[at - 1] as ConversationWrap) < key; at--) {
      list[at] = list[at - 1] as ConversationWrap;
      if (--budget < 0) {
        list[at - 1] = row;
        return false;
      }
    }
    list[at] = row;
  }
  return true;
}

/** Keys are read once per row; ties keep their previous order. */
function sortByKeys(list: ConversationWrap[]): void {
  const keys = new Float64Array(list.length);
  const order: number[] = new Array<number>(list.length);
  for (let i = 0; i < list.length; i++) {
    keys[i] = sortKey(list[i] as ConversationWrap);
    order[i] = i;
  }
  order.sort((a, b) => (keys[b] as number) - (keys[a] as number) || a - b);
  const before = list.slice();
  for (let i = 0; i < order.length; i++) list[i] = before[order[i] as number] as ConversationWrap;
}
