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
  // Keys are read once per row; Array.prototype.sort is stable.
  const keys = new Map<ConversationWrap, number>();
  for (const wrap of list) keys.set(wrap, sortKey(wrap));
  list.sort((a, b) => (keys.get(b) ?? 0) - (keys.get(a) ?? 0));
  return list;
}
