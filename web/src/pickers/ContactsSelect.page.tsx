// The contacts picker over the page's contact list (followed while the picker is open) and its
// avatars.

import { useEffect, useState } from "react";
import { RUZoz } from "../core/ruzoz";
import type { Contact } from "../core/data_source";
import { ContactsSelect, type ContactsSelectProps } from "./ContactsSelect";

export type PageContactsSelectProps = Omit<ContactsSelectProps, "contacts" | "avatarOf"> & {
  /** The contacts (the application's contact list by default). */
  contacts?: Contact[];
};

const avatarOf = (uid: string) => RUZoz.shared.avatarUser(uid);

/** `given`, else the application's contact list as it changes. */
function usePageContacts(given: Contact[] | undefined): readonly Contact[] {
  const [list, setList] = useState<Contact[]>(() => given ?? RUZoz.dataSource.contactsList);
  useEffect(() => {
    if (given) return;
    const refresh = () => setList([...RUZoz.dataSource.contactsList]);
    RUZoz.dataSource.addContactsChangeListener(refresh);
    return () => RUZoz.dataSource.removeContactsChangeListener(refresh);
  }, [given]);
  return given ?? list;
}

export function PageContactsSelect({ contacts, ...props }: PageContactsSelectProps) {
  return <ContactsSelect {...props} contacts={usePageContacts(contacts)} avatarOf={avatarOf} />;
}
