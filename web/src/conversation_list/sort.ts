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
  // Keys are read once per row; ties keep their previous order.
  const keys = new Float64Array(list.length);
  const order: number[] = new Array<number>(list.length);
  for (let i = 0; i < list.length; i++) {
    keys[i] = sortKey(list[i] as ConversationWrap);
    order[i] = i;
  }
  order.sort((a, b) => (keys[b] as number) - (keys[a] as number) || a - b);
  const before = list.slice();
  for (let i = 0; i < order.length; i++) list[i] = before[order[i] as number] as ConversationWrap;
  return list;
}
