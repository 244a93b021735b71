// The alphabetical list of people with its search field: grouped by index letter, with a check
// box per row and the strip of chosen avatars in selection mode.

import { useRef, useState } from "react";
import { VnAvatar } from "../../services/avatar/VnAvatar";
import { SearchField } from "../SearchField";
import { indexTableGroups, toggleChosen, type IndexTableItem } from "./index_table";

export interface IndexTableProps {
  items: IndexTableItem[];
  /** Check boxes and the strip of the chosen; without it a click reports just that item. */
  canSelect?: boolean;
  /** Ids shown as chosen that cannot change. */
  disableSelectList?: string[];
  onSelect?(items: IndexTableItem[]): void;
}

export function IndexTable({
  items,
  canSelect = false,
  disableSelectList = [],
  onSelect,
}: IndexTableProps) {
  const [keyword, setKeyword] = useState("");
  const [chosen, setChosen] = useState<IndexTableItem[]>([]);
  const strip = useRef<HTMLDivElement>(null);
  const groups = indexTableGroups(items, keyword);

  const choose = (next: IndexTableItem[]) => {
    setChosen(next);
    onSelect?.(next);
    if (strip.current) strip.current.scrollLeft = 0;
  };
  const click = (item: IndexTableItem) => {
    if (!canSelect) onSelect?.([item]);
    else choose(toggleChosen(chosen, item, disableSelectList));
  };

  return (
    <div className="flex h-full min-h-0 flex-col" data-testid="index-table">
      <div className="flex items-center gap-2 px-3 py-2">
        {canSelect && chosen.length > 0 && (
          <div ref={strip} className="flex max-w-[60%] shrink-0 gap-1 overflow-x-auto">
            {chosen.map((item) => (
              <button
                key={item.id}
                type="button"
                title={item.name}
                aria-label={`移除${item.name}`}
                onClick={() => choose(chosen.filter((c) => c.id !== item.id))}
                className="shrink-0 rounded-full outline-none focus-visible:ring-2 focus-visible:ring-[var(--vn-theme)]"
              >
                <VnAvatar src={item.avatar} style={{ width: 28, height: 28 }} />
              </button>
            ))}
          </div>
        )}
        <SearchField
          value={keyword}
          onChange={setKeyword}
          className="min-w-0 flex-1"
          text="text-sm"
        />
      </div>
      <div className="min-h-0 flex-1 overflow-y-auto pb-2">
        {groups.map((group) => (
          <section key={group.letter} aria-label={group.letter}>
            <div className="px-4 pt-2 pb-1 text-xs font-medium text-[var(--vn-text-secondary)]">
              {group.letter}
            </div>
            {group.items.map((item) => {
              const fixed = disableSelectList.includes(item.id);
              const checked = fixed || chosen.some((c) => c.id === item.id);
              return (
                <button
                  key={item.id}
                  type="button"
                  role={canSelect ? "checkbox" : undefined}
                  aria-checked={canSelect ? checked : undefined}
                  disabled={canSelect && fixed}
                  data-testid="index-table-row"
                  onClick={() => click(item)}
                  className="flex h-12 w-full items-center gap-3 px-4 text-left transition outline-none hover:bg-[var(--vn-hover)] focus-visible:bg-[var(--vn-hover)] disabled:opacity-60"
                >
                  {canSelect && <CheckMark checked={checked} />}
                  <VnAvatar src={item.avatar} style={{ width: 32, height: 32 }} />
                  <span className="min-w-0 flex-1 truncate text-sm text-[var(--vn-text)]">
                    {item.name}
                  </span>
                </button>
              );
            })}
          </section>
        ))}
      </div>
    </div>
  );
}

export function CheckMark({ checked }: { checked: boolean }) {
  return (
    <span
      aria-hidden
      className={`flex h-4 w-4 shrink-0 items-center justify-center rounded-full border ${
        checked ? "border-[var(--vn-theme)] bg-[var(--vn-theme)]" : "border-[var(--vn-border)]"
      }`}
    >
      {checked && <span className="h-1.5 w-1.5 rounded-full bg-white" />}
    </span>
  );
}
