// The contacts screen's list: who is listed, the search by remark or name, and the groups under
// their index letters ("#" first, then A to Z), each keeping the list's order.

import type { Contact } from "../core/data_source";
import { SubscriberStatus } from "../data/constants";
import { indexLetter } from "../lib/pinyin/pinyin";

export interface IndexGroup<T> {
  letter: string;
  items: T[];
}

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

/** Groups the items by the index letter of their names. */
export function indexGroups<T>(items: readonly T[], nameOf: (item: T) => string): IndexGroup<T>[] {
  const byLetter = new Map<string, T[]>();
  for (const item of items) {
    const letter = indexLetter(nameOf(item));
    const group = byLetter.get(letter);
    if (group) group.push(item);
    else byLetter.set(letter, [item]);
  }
  return [...byLetter.entries()]
    .sort(([a], [b]) => (a === "#" ? -1 : b === "#" ? 1 : a.localeCompare(b)))
    .map(([letter, grouped]) => ({ letter, items: grouped }));
}

/** The contacts screen's groups for a keyword. */
export function contactsIndex(
  contacts: readonly Contact[],
  keyword: string,
): IndexGroup<Contact>[] {
  const listed = contacts.filter((c) => isListedContact(c) && contactMatches(c, keyword));
  return indexGroups(listed, contactDisplayName);
}
