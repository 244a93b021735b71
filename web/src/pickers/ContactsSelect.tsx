// The contacts picker: optionally a header "联系人选择" with a back action and a finish button
// (disabled while nothing is chosen), then every contact but the blacklisted with a check box.
// Every change of the choice is reported.

import { ChevronLeft } from "lucide-react";
import { useEffect, useState } from "react";
import { RUZoz } from "../core/ruzoz";
import type { Contact } from "../core/data_source";
import { contactItems, toggleContact, type ContactItem } from "./contact_choice";
import { Avatar } from "./ConversationSelect";

export interface ContactsSelectProps {
  onSelect?(items: ContactItem[]): void;
  disableSelectList?: string[];
  showHeader?: boolean;
  showFinishButton?: boolean;
  onFinished?(items: ContactItem[]): void;
  onBack?(): void;
  /** The contacts (the application's contact list by default). */
  contacts?: Contact[];
}

export function ContactsSelect({
  onSelect,
  disableSelectList = [],
  showHeader,
  showFinishButton,
  onFinished,
  onBack,
  contacts,
}: ContactsSelectProps) {
  const [list, setList] = useState<Contact[]>(contacts ?? RUZoz.dataSource.contactsList);
  const [chosen, setChosen] = useState<ContactItem[]>([]);
  useEffect(() => {
    if (contacts) return;
    const refresh = () => setList([...RUZoz.dataSource.contactsList]);
    RUZoz.dataSource.addContactsChangeListener(refresh);
    return () => RUZoz.dataSource.removeContactsChangeListener(refresh);
  }, [contacts]);
  const items = contactItems(contacts ?? list, (uid) => RUZoz.shared.avatarUser(uid));

  const toggle = (item: ContactItem) => {
    const next = toggleContact(chosen, item, disableSelectList);
    setChosen(next);
    onSelect?.(next);
  };

  return (
    <div data-testid="contacts-select" className="flex h-full flex-col">
      {showHeader && (
        <div className="flex h-12 items-center gap-2 border-b border-[var(--vn-border)] px-3">
          <button
            type="button"
            aria-label="返回"
            onClick={onBack}
            className="inline-flex h-7 w-7 items-center justify-center rounded-full text-[var(--vn-text-secondary)] hover:bg-[var(--vn-hover)]"
          >
            <ChevronLeft size={18} />
          </button>
          <span className="flex-1 text-sm font-medium text-[var(--vn-text)]">联系人选择</span>
          {showFinishButton && (
            <button
              type="button"
              disabled={chosen.length === 0}
              onClick={() => onFinished?.(chosen)}
              className="h-7 rounded-md bg-[var(--vn-theme)] px-3 text-sm text-white disabled:opacity-50"
            >
              完成
            </button>
          )}
        </div>
      )}
      <div className="min-h-0 flex-1 overflow-y-auto p-2">
        {items.map((item) => {
          const fixed = disableSelectList.includes(item.id);
          const checked = fixed || chosen.some((c) => c.id === item.id);
          return (
            <button
              key={item.id}
              type="button"
              role="checkbox"
              aria-checked={checked}
              disabled={fixed}
              onClick={() => toggle(item)}
              className="flex h-12 w-full items-center gap-3 rounded-md px-2 text-left transition hover:bg-[var(--vn-hover)] disabled:opacity-60"
            >
              <span
                className={`h-4 w-4 shrink-0 rounded-full border ${
                  checked
                    ? "border-[var(--vn-theme)] bg-[var(--vn-theme)]"
                    : "border-[var(--vn-border)]"
                }`}
              />
              <Avatar url={item.avatar} name={item.name} size={32} />
              <span className="truncate text-sm text-[var(--vn-text)]">{item.name}</span>
            </button>
          );
        })}
      </div>
    </div>
  );
}
