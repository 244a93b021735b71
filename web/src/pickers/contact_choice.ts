// The contacts picker's items: every contact but the blacklisted ones (status 2), as uid, name
// and avatar.

import type { Contact } from "../core/data_source";
import { SubscriberStatus } from "../data/constants";
import type { IndexTableItem } from "../ui/index_table/index_table";

export type ContactItem = IndexTableItem;

export function contactItems(
  contacts: readonly Contact[],
  avatar: (uid: string) => string,
): ContactItem[] {
  return contacts
    .filter((c) => c.status !== SubscriberStatus.blacklist)
    .map((c) => ({ id: c.uid, name: c.remark || c.name, avatar: avatar(c.uid) }));
}
