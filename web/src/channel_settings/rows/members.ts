// The members grid's arithmetic and the names shown for a member.

import { RUZoz } from "../../core/ruzoz";
import type { Subscriber } from "../../im/managers/channel_info";
import type { Channel } from "../../im/model/channel";

export const GRID_TILES = 20;

/** Member tiles: 20 less the add tile, less the remove tile for owners and managers. */
export function memberTileCount(canRemove: boolean): number {
  return GRID_TILES - 1 - (canRemove ? 1 : 0);
}

/** The members with a tile, and whether "查看更多群成员" leads to the others. */
export function memberGrid<T>(
  members: readonly T[],
  canRemove: boolean,
): { shown: T[]; more: boolean } {
  const tiles = memberTileCount(canRemove);
  return { shown: members.slice(0, tiles), more: members.length > tiles };
}

export function memberName(member: Subscriber): string {
  return member.remark.trim() ? member.remark : member.name;
}

/** Opens the user page in the base context. */
export function showUser(uid: string, channel?: Channel, vercode?: string): void {
  RUZoz.shared.baseContext?.showUserInfo(uid, channel, vercode);
}

/** The person's own remark, else the group nickname, else the name. */
export function shownMemberName(member: Subscriber, personRemark: string | undefined): string {
  if (personRemark?.trim()) return personRemark;
  if (member.remark.trim()) return member.remark;
  return member.name;
}
