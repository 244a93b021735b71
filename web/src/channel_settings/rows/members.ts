// The members grid's arithmetic, the names shown for a member, and what the grid and the member
// list reach of the page.

import type { ReactNode } from "react";
import type { Subscriber } from "../../im/managers/channel_info";
import type { Channel } from "../../im/model/channel";
import type { MemberPageFetch } from "./subscriber_list_vm";

/** What the members grid and the member list reach of the page. */
export interface MemberServices {
  /** The avatar address of a member's person channel, for a member without one. */
  avatarUser(uid: string): string;
  /** Opens the user page in the base context. */
  showUser(uid: string, channel?: Channel, vercode?: string): void;
  /** The person's own remark for a member, if the user gave one. */
  personRemark(uid: string): string | undefined;
  /** One page of a channel's members. */
  fetchPage: MemberPageFetch;
  /** What a module puts in place of the grid's add tile, if one does. */
  organizationalTool(channel: Channel, addTile: ReactNode): ReactNode | undefined;
}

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

/** The person's own remark, else the group nickname, else the name. */
export function shownMemberName(member: Subscriber, personRemark: string | undefined): string {
  if (personRemark?.trim()) return personRemark;
  if (member.remark.trim()) return member.remark;
  return member.name;
}
