// The 52 px header of a feature page in the middle column: its title at the left and an
// optional view at the right. The header is a window-drag region.

import type { ReactNode } from "react";
import { startWindowDrag } from "./drag_region.page";

export function VnNavMainHeader({ title, rightView }: { title: string; rightView?: ReactNode }) {
  return (
    <div
      onMouseDown={startWindowDrag}
      className="flex h-[52px] flex-none items-center justify-between bg-[var(--vn-bg-secondary)] px-4"
    >
      <span className="text-[14px] font-medium text-[var(--vn-text)]">{title}</span>
      {rightView}
    </div>
  );
}
