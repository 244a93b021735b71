// The contacts picker's items: every contact but the blacklisted ones (status 2), as uid, name
// and avatar, in the order of their names.

import type { Contact } from "../core/data_source";
import { SubscriberStatus } from "../data/constants";

export interface ContactItem {
  id: string;
  name: string;
  avatar: string;
}

export function contactItems(
  contacts: readonly Contact[],
  avatar: (uid: string) => string,
): ContactItem[] {
  return contacts
    .filter((c) => c.status !== SubscriberStatus.blacklist)
    .map((c) => ({ id: c.uid, name: c.remark || c.name, avatar: avatar(c.uid) }))
    .sort((a, b) => a.name.localeCompare(b.name, "zh-Hans-CN"));
}

/** Adds or removes one item; fixed (disabled) ids never change. */
export function toggleContact(
  chosen: readonly ContactItem[],
  item: ContactItem,
  disabled: readonly string[],
): ContactItem[] {
  if (disabled.includes(item.id)) return [...chosen];
  return chosen.some((c) => c.id === item.id)
    ? chosen.filter((c) => c.id !== item.id)
    : [...chosen, item];
}
