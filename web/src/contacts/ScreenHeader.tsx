// The 52 px header of a contacts screen in the middle column: back, title, an optional action.

import { ChevronLeft } from "lucide-react";
import type { ReactNode } from "react";
import { IconButton } from "../ui/Button";

export function ScreenHeader({
  title,
  onBack,
  right,
}: {
  title: string;
  onBack?: () => void;
  right?: ReactNode;
}) {
  return (
    <div className="flex h-[52px] flex-none items-center gap-1 bg-[var(--vn-bg-secondary)] px-2">
      {onBack ? (
        <IconButton title="返回" onClick={onBack}>
          <ChevronLeft size={18} />
        </IconButton>
      ) : (
        <span className="w-2" />
      )}
      <span className="min-w-0 flex-1 truncate text-[14px] font-medium text-[var(--vn-text)]">
        {title}
      </span>
      {right}
    </div>
  );
}

export function HeaderAction({
  title,
  onClick,
  disabled,
  loading,
}: {
  title: string;
  onClick(): void;
  disabled?: boolean;
  loading?: boolean;
}) {
  return (
    <button
      type="button"
      disabled={disabled || loading}
      onClick={onClick}
      className="inline-flex h-7 items-center gap-1 rounded-md bg-[var(--vn-theme)] px-3 text-[13px] text-white transition outline-none hover:brightness-110 focus-visible:ring-2 focus-visible:ring-[var(--vn-theme)] focus-visible:ring-offset-1 disabled:opacity-50"
    >
      {loading && (
        <span className="inline-block h-3 w-3 animate-spin rounded-full border-2 border-white/40 border-t-white" />
      )}
      {title}
    </button>
  );
}

/** A row of a contacts list: avatar, name, an optional trailing view. */
export function PersonRow({
  avatar,
  name,
  sub,
  trailing,
  selected,
  onClick,
  onContextMenu,
  testId,
}: {
  avatar: ReactNode;
  name: ReactNode;
  sub?: ReactNode;
  trailing?: ReactNode;
  selected?: boolean;
  onClick?: () => void;
  onContextMenu?: (e: React.MouseEvent) => void;
  testId?: string;
}) {
  return (
    <div
      role="button"
      tabIndex={0}
      data-testid={testId}
      onClick={onClick}
      onContextMenu={onContextMenu}
      onKeyDown={(e) => {
        if (e.key === "Enter") onClick?.();
      }}
      className={`flex h-14 w-full cursor-pointer items-center gap-3 px-4 text-left transition outline-none focus-visible:bg-[var(--vn-hover)] ${
        selected ? "bg-[var(--vn-selected)]" : "hover:bg-[var(--vn-hover)]"
      }`}
    >
      {avatar}
      <div className="min-w-0 flex-1">
        <div className="truncate text-[14px] text-[var(--vn-text)]">{name}</div>
        {sub && <div className="truncate text-[12px] text-[var(--vn-text-secondary)]">{sub}</div>}
      </div>
      {trailing}
    </div>
  );
}
