// The contacts picker: optionally a header "联系人选择" with a back action and a finish button
// (disabled while nothing is chosen), then the user picker over every contact but the
// blacklisted. Every change of the choice is reported.

import { ChevronLeft } from "lucide-react";
import { useEffect, useRef, useState } from "react";
import type { Contact } from "../core/data_source";
import { contactItems, type ContactItem } from "./contact_choice";
import { UserSelect } from "./UserSelect";

/** The finish button as its owner drives it. */
export interface FinishButtonContext {
  disable(flag: boolean): void;
  loading(flag: boolean): void;
}

export interface ContactsSelectProps {
  onSelect?(items: ContactItem[]): void;
  disableSelectList?: string[];
  showHeader?: boolean;
  showFinishButton?: boolean;
  onFinishButtonContext?(context: FinishButtonContext): void;
  onFinished?(items: ContactItem[]): void;
  onBack?(): void;
  contacts: readonly Contact[];
  /** The avatar address of a contact's person channel. */
  avatarOf(uid: string): string;
}

export function ContactsSelect({
  onSelect,
  disableSelectList = [],
  showHeader,
  showFinishButton,
  onFinishButtonContext,
  onFinished,
  onBack,
  contacts,
  avatarOf,
}: ContactsSelectProps) {
  const [chosen, setChosen] = useState<ContactItem[]>([]);
  const [loading, setLoading] = useState(false);
  const [forcedOff, setForcedOff] = useState(false);
  const handed = useRef(false);
  useEffect(() => {
    if (handed.current) return;
    handed.current = true;
    onFinishButtonContext?.({ disable: setForcedOff, loading: setLoading });
  }, [onFinishButtonContext]);
  const items = contactItems(contacts, avatarOf);

  return (
    <div data-testid="contacts-select" className="flex h-full flex-col bg-[var(--vn-bg)]">
      {showHeader && (
        <div className="flex h-[52px] flex-none items-center gap-2 bg-[var(--vn-bg-secondary)] px-2">
          <button
            type="button"
            aria-label="返回"
            title="返回"
            onClick={onBack}
            className="inline-flex h-7 w-7 items-center justify-center rounded-full text-[var(--vn-text-secondary)] outline-none hover:bg-[var(--vn-hover)] focus-visible:ring-2 focus-visible:ring-[var(--vn-theme)]"
          >
            <ChevronLeft size={18} />
          </button>
          <span className="flex-1 text-[14px] font-medium text-[var(--vn-text)]">联系人选择</span>
          {showFinishButton && (
            <button
              type="button"
              disabled={chosen.length === 0 || forcedOff || loading}
              onClick={() => onFinished?.(chosen)}
              className="inline-flex h-7 items-center gap-1 rounded-md bg-[var(--vn-theme)] px-3 text-[13px] text-white outline-none hover:brightness-110 focus-visible:ring-2 focus-visible:ring-[var(--vn-theme)] disabled:opacity-50"
            >
              {loading && (
                <span className="inline-block h-3 w-3 animate-spin rounded-full border-2 border-white/40 border-t-white" />
              )}
              完成
            </button>
          )}
        </div>
      )}
      <div className="min-h-0 flex-1">
        <UserSelect
          users={items}
          disableSelectList={disableSelectList}
          onSelect={(next) => {
            setChosen(next);
            onSelect?.(next);
          }}
        />
      </div>
    </div>
  );
}
