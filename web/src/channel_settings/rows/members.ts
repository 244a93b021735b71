// The members grid's arithmetic and the names shown for a member.

import type { Subscriber } from "../../im/managers/channel_info";

export const GRID_TILES = 20;

/** Member tiles: 20 less the add tile, less the remove tile for owners and managers. */
export function memberTileCount(canRemove: boolean): number {
  return GRID_TILES - 1 - (canRemove ? 1 : 0);
}

export function memberName(member: Subscriber): string {
  return member.remark.trim() ? member.remark : member.name;
}
