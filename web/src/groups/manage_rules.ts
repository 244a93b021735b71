// Who sees which part of the group management, and whom each member picker offers.

import { GroupRole, SubscriberStatus } from "../data/constants";
import { ChannelTypeCustomerService, ChannelTypeGroup } from "../im/model/channel";
import type { Subscriber } from "../im/managers/channel_info";

export const ManageSection = {
  invite: "channel.setting.manage.invite",
  transfer: "channel.setting.manage.transfer",
  mute: "channel.setting.manage.mute",
  prohibitAddFriend: "channel.setting.manage.prohibitAddFriend",
  blacklist: "channel.setting.manage.blacklist",
  managerList: "channel.setting.manage.managerlist",
  disband: "channel.setting.manage.disband",
} as const;
export type ManageSection = (typeof ManageSection)[keyof typeof ManageSection];

/** In registration order. */
export const MANAGE_SECTIONS: readonly ManageSection[] = Object.values(ManageSection);

const OWNER_ONLY = new Set<ManageSection>([
  ManageSection.transfer,
  ManageSection.managerList,
  ManageSection.disband,
]);

export function isManagerRole(role: number | undefined): boolean {
  return role === GroupRole.owner || role === GroupRole.manager;
}

/** The "群管理" row: groups only, owner and managers only. */
export function showsGroupManagerRow(channelType: number, myRole: number | undefined): boolean {
  return channelType === ChannelTypeGroup && isManagerRole(myRole);
}

export function visibleManageSections(
  channelType: number,
  myRole: number | undefined,
): ManageSection[] {
  if (!showsGroupManagerRow(channelType, myRole)) return [];
  return MANAGE_SECTIONS.filter((s) => !OWNER_ONLY.has(s) || myRole === GroupRole.owner);
}

export function showsReceiptRow(channelType: number): boolean {
  return channelType !== ChannelTypeCustomerService;
}

/** The new owner's candidates: never the user, the file helper or the system user. */
export function transferCandidates(
  members: readonly Subscriber[],
  myUid: string,
  reserved: readonly string[],
): Subscriber[] {
  const skip = new Set([myUid, ...reserved]);
  return members.filter((m) => !skip.has(m.uid));
}

/** Members that may be blacklisted or made managers: normal ones that hold no role. */
export function plainMembers(members: readonly Subscriber[]): Subscriber[] {
  return members.filter((m) => m.status === SubscriberStatus.normal && !isManagerRole(m.role));
}

export function blacklistedMembers(members: readonly Subscriber[]): Subscriber[] {
  return members.filter((m) => m.status === SubscriberStatus.blacklist);
}

export interface ManagerLine {
  member: Subscriber;
  removable: boolean;
}

/** The owner and the managers; only the managers can be removed. */
export function managerLines(members: readonly Subscriber[]): ManagerLine[] {
  return members
    .filter((m) => isManagerRole(m.role))
    .map((member) => ({ member, removable: member.role !== GroupRole.owner }));
}

/** An approval address opens only when it is a web address. */
export function approvalURL(answer: unknown): string | undefined {
  if (typeof answer !== "object" || answer === null) return undefined;
  const url = (answer as { url?: unknown }).url;
  if (typeof url !== "string" || !url) return undefined;
  try {
    const parsed = new URL(url);
    return parsed.protocol === "http:" || parsed.protocol === "https:" ? parsed.href : undefined;
  } catch {
    return undefined;
  }
}
