// A small editable list: one line per item (round icon, name, and a red minus for removable
// ones), then an add line.

import { Minus, Plus } from "lucide-react";
import type { ReactNode } from "react";

export interface SmallTableItem {
  id: string;
  icon: ReactNode;
  name: string;
  showAction: boolean;
  onAction?(): void;
}

export function SmallTableEdit({
  items,
  addTitle = "添加",
  onAdd,
}: {
  items: SmallTableItem[];
  addTitle?: string;
  onAdd?(): void;
}) {
  return (
    <div className="overflow-hidden rounded-lg bg-[var(--vn-bg)]" data-testid="small-table-edit">
      {items.map((item) => (
        <div
          key={item.id}
          data-testid="small-table-item"
          className="flex h-12 items-center gap-3 border-b border-[var(--vn-border)] px-3"
        >
          <span className="shrink-0 overflow-hidden rounded-full">{item.icon}</span>
          <span className="min-w-0 flex-1 truncate text-sm text-[var(--vn-text)]">{item.name}</span>
          {item.showAction && (
            <button
              type="button"
              title="移除"
              aria-label={`移除${item.name}`}
              onClick={item.onAction}
              className="inline-flex h-5 w-5 shrink-0 items-center justify-center rounded-full bg-[var(--vn-danger)] text-white outline-none hover:brightness-110 focus-visible:ring-2 focus-visible:ring-[var(--vn-theme)]"
            >
              <Minus size={12} strokeWidth={3} />
            </button>
          )}
        </div>
      ))}
      <button
        type="button"
        onClick={onAdd}
        className="flex h-12 w-full items-center gap-3 px-3 text-left text-sm text-[var(--vn-text)] outline-none hover:bg-[var(--vn-hover)] focus-visible:bg-[var(--vn-hover)]"
      >
        <span className="inline-flex h-8 w-8 shrink-0 items-center justify-center rounded-full border border-dashed border-[var(--vn-border)] text-[var(--vn-text-secondary)]">
          <Plus size={16} />
        </span>
        {addTitle}
      </button>
    </div>
  );
}
