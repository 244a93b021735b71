// The search box of the lists and pickers: a magnifier and a text field, "搜索" as its
// placeholder and label.

import { Search } from "lucide-react";

export function SearchField({
  value,
  onChange,
  className = "",
  text = "text-[13px]",
}: {
  value: string;
  onChange(value: string): void;
  /** More classes of the box (its width in a row, say). */
  className?: string;
  /** The text size class of the field. */
  text?: "text-[13px]" | "text-sm";
}) {
  return (
    <label
      className={`flex h-8 items-center gap-2 rounded-md bg-[var(--vn-bg-tertiary)] px-2 ${className}`}
    >
      <Search size={14} className="shrink-0 text-[var(--vn-text-secondary)]" />
      <input
        value={value}
        placeholder="搜索"
        aria-label="搜索"
        onChange={(e) => onChange(e.target.value)}
        className={`min-w-0 flex-1 bg-transparent ${text} text-[var(--vn-text)] outline-none placeholder:text-[var(--vn-text-secondary)]`}
      />
    </label>
  );
}
