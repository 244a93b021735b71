// The contacts screen's list: who is listed, the search by remark or name, and the groups under
// their index letters.

import type { Contact } from "../core/data_source";
import { SubscriberStatus } from "../data/constants";
import { indexGroups, type IndexGroup } from "../ui/index_table/index_table";

/** The remark when there is one, else the name. */
export function contactDisplayName(contact: Pick<Contact, "name" | "remark">): string {
  return contact.remark ? contact.remark : contact.name;
}

/** Friends that are not blacklisted. */
export function isListedContact(contact: Contact): boolean {
  return contact.follow === 1 && contact.status !== SubscriberStatus.blacklist;
}

/** A non-empty remark or the name contains the keyword (case as typed). */
export function contactMatches(contact: Contact, keyword: string): boolean {
  if (!keyword) return true;
  if (contact.remark && contact.remark.includes(keyword)) return true;
  return contact.name.includes(keyword);
}

/** The contacts screen's groups for a keyword. */
export function contactsIndex(
  contacts: readonly Contact[],
  keyword: string,
): IndexGroup<Contact>[] {
  const listed = contacts.filter((c) => isListedContact(c) && contactMatches(c, keyword));
  return indexGroups(listed, contactDisplayName);
}
