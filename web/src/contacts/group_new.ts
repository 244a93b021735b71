// The group-creation dialog's logic: the members already there, the candidates, and what
// "确定" sends in each mode.

import type { Contact } from "../core/data_source";
import { ChannelTypePerson } from "../im/model/channel";
import { fail, ok, type Result } from "../lib/result";
import { contactDisplayName } from "./contacts_index";

export const OrganizationalGroupNewAction = { createGroup: 0, AddMember: 1 } as const;
export type OrganizationalGroupNewAction =
  (typeof OrganizationalGroupNewAction)[keyof typeof OrganizationalGroupNewAction];

export interface ChannelRef {
  channelID: string;
  channelType: number;
}

export interface Candidate {
  uid: string;
  name: string;
  avatar: string;
}

export interface MemberSources {
  /** The `group_type` of the group's organisation data (0 when unknown). */
  groupType(channel: ChannelRef): number;
  /** The first page of the group's members from the service (5,000 of them). */
  membersPage(channel: ChannelRef): Promise<string[]>;
  /** The members after a member synchronisation. */
  syncedMembers(channel: ChannelRef): Promise<string[]>;
}

export function groupNewTitle(channel: ChannelRef): string {
  return channel.channelType === ChannelTypePerson ? "创建群" : "请选择联系人";
}

/** The uids already in the channel, who are not offered. */
export async function existingMembers(
  channel: ChannelRef,
  sources: MemberSources,
): Promise<string[]> {
  if (!channel.channelID) return [];
  if (channel.channelType === ChannelTypePerson) return [channel.channelID];
  if (sources.groupType(channel) === 1) return sources.membersPage(channel);
  return sources.syncedMembers(channel);
}

/** Every contact with a uid, once, but the members. */
export function groupNewCandidates(
  contacts: readonly Contact[],
  members: readonly string[],
  avatar: (uid: string) => string,
): Candidate[] {
  const skip = new Set(members);
  const out: Candidate[] = [];
  for (const c of contacts) {
    if (!c.uid || skip.has(c.uid)) continue;
    skip.add(c.uid);
    out.push({ uid: c.uid, name: contactDisplayName(c), avatar: avatar(c.uid) });
  }
  return out;
}

export function filterCandidates(candidates: readonly Candidate[], keyword: string): Candidate[] {
  const needle = keyword.toLowerCase();
  return needle ? candidates.filter((c) => c.name.toLowerCase().includes(needle)) : [...candidates];
}

export type GroupNewRequest =
  | { kind: "create"; members: string[] }
  | { kind: "addMembers"; groupNo: string; members: string[] }
  /** A person chat's dialog: a new group of both people and the chosen, opened afterwards. */
  | { kind: "createAndOpen"; members: string[] };

export function groupNewRequest(
  mode: OrganizationalGroupNewAction,
  channel: ChannelRef,
  chosen: readonly string[],
  myUid: string,
): Result<GroupNewRequest> {
  if (chosen.length === 0) return fail("请选择联系人");
  if (mode === OrganizationalGroupNewAction.createGroup)
    return ok({ kind: "create", members: [...chosen] });
  if (channel.channelType === ChannelTypePerson) {
    return ok({ kind: "createAndOpen", members: [myUid, channel.channelID, ...chosen] });
  }
  return ok({ kind: "addMembers", groupNo: channel.channelID, members: [...chosen] });
}
