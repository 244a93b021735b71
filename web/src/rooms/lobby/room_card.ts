// What a room card shows: its tags, commission and limits.

import { RoomTag, type Room } from "../api/rooms_api";

const TAG_LABELS: [number, string][] = [
  [RoomTag.Hot, "热门"],
  [RoomTag.New, "新房"],
  [RoomTag.Recommended, "推荐"],
  [RoomTag.Popular, "人气"],
];

export const tagLabels = (tags: number | undefined): string[] =>
  TAG_LABELS.filter(([bit]) => ((tags ?? 0) & bit) !== 0).map(([, label]) => label);

/** 2,000,000 → "2M", 1,500 → "2K", 999 → "999". */
export function shortAmount(value: number): string {
  if (value >= 1_000_000) return `${Math.round(value / 1_000_000)}M`;
  if (value >= 1000) return `${Math.round(value / 1000)}K`;
  return String(value);
}

export function commissionText(rate: number | undefined): string | undefined {
  return rate !== undefined && rate > 0 ? `佣金 ${Math.round(rate * 100)}%` : undefined;
}

export const roomCurrency = (room: Room): string => room.currency || "CNY";

export function limitText(room: Room): string {
  return `限额 ${shortAmount(room.min_bet ?? 0)} – ${shortAmount(room.max_bet ?? 0)} ${roomCurrency(room)}`;
}

/** The live badge: the streaming set decides once given, else the room's own status. */
export const showsLive = (room: Room, isStreaming: boolean | undefined): boolean =>
  isStreaming ?? room.live_status === 1;

/** "全部" is the tab without an id. */
export const roomsOfCategory = (rooms: readonly Room[], categoryId: string | undefined): Room[] =>
  categoryId === undefined ? [...rooms] : rooms.filter((room) => room.category_id === categoryId);

/** The streaming set after a `live.changed` of a room. */
export function streamingAfter(
  set: ReadonlySet<string>,
  roomId: string,
  status: unknown,
): Set<string> {
  const next = new Set(set);
  if (status === 1) next.add(roomId);
  else next.delete(roomId);
  return next;
}
