// The conversation picker's lists and choice: recent conversations newest first (a pinned one
// counts 1,000,000 s later), friends from the contact sync, both filtered by the search text;
// the same channel in both lists is one choice, and new choices go to the end.

import { Channel, ChannelTypePerson } from "../im/model/channel";

export const PINNED_BONUS_SECONDS = 1_000_000;

export interface PickEntry {
  channel: Channel;
  /** The shown name: the remark when there is one, else the title. */
  displayName: string;
  avatar: string;
}

export interface RecentConversation {
  channel: Channel;
  timestamp: number;
  /** Present when the channel information is cached: the search looks in it. */
  title: string | undefined;
  /** The shown name (the remark of a person), when the channel information is cached. */
  displayName: string | undefined;
  top: boolean;
  avatar: string;
}

/** Newest first; pinned conversations count as 1,000,000 later than their time. */
export function orderRecent(list: readonly RecentConversation[]): RecentConversation[] {
  const key = (c: RecentConversation) => c.timestamp + (c.top ? PINNED_BONUS_SECONDS : 0);
  return [...list].sort((a, b) => key(b) - key(a));
}

/** Those whose title holds the keyword; all of them when there is no keyword or no title. */
export function filterRecent(list: readonly RecentConversation[], keyword: string): PickEntry[] {
  return list
    .filter((c) => !keyword || c.title === undefined || c.title.includes(keyword))
    .map((c) => ({
      channel: c.channel,
      displayName: c.displayName ?? c.title ?? c.channel.channelID,
      avatar: c.avatar,
    }));
}

export function filterFriends(list: readonly PickEntry[], keyword: string): PickEntry[] {
  return list.filter((f) => !keyword || f.displayName.includes(keyword));
}

/** The friends of a `friend/sync` answer; deleted ones are skipped. */
export function friendEntries(answer: unknown, avatar: (uid: string) => string): PickEntry[] {
  if (!Array.isArray(answer)) return [];
  const entries: PickEntry[] = [];
  for (const item of answer) {
    if (!item || typeof item !== "object") continue;
    const r = item as Record<string, unknown>;
    if (r.is_deleted === 1) continue;
    const uid = r.uid === undefined || r.uid === null ? "" : String(r.uid);
    if (!uid) continue;
    const name = typeof r.name === "string" ? r.name : "";
    const remark = typeof r.remark === "string" ? r.remark : "";
    entries.push({
      channel: new Channel(uid, ChannelTypePerson),
      displayName: remark || name,
      avatar: avatar(uid),
    });
  }
  return entries;
}

function sameChannel(a: Channel, b: Channel): boolean {
  return a.channelID === b.channelID && a.channelType === b.channelType;
}

export function isChosen(chosen: readonly PickEntry[], channel: Channel): boolean {
  return chosen.some((c) => sameChannel(c.channel, channel));
}

/** Toggles the entry: removed when chosen, else added at the end. */
export function toggleChoice(chosen: readonly PickEntry[], entry: PickEntry): PickEntry[] {
  return isChosen(chosen, entry.channel)
    ? chosen.filter((c) => !sameChannel(c.channel, entry.channel))
    : [...chosen, entry];
}

/** "确定", with the count in parentheses once something is chosen. */
export function finishTitle(count: number): string {
  return count > 0 ? `确定(${count})` : "确定";
}
