// A page inside a dialog or a screen that replaces it for a while: a header with the back arrow,
// the title and an action button, over the page's body.

import { ChevronLeft } from "lucide-react";
import type { ReactNode } from "react";
import { IconButton } from "../ui/Button";
import { HeaderAction } from "./ScreenHeader";

export function SubPage({
  title,
  onBack,
  action,
  children,
}: {
  title: string;
  onBack(): void;
  action?: { title: string; onClick(): void; disabled?: boolean; loading?: boolean };
  children: ReactNode;
}) {
  return (
    <div className="flex h-full min-h-0 flex-col">
      <div className="flex h-12 flex-none items-center gap-1 border-b border-[var(--vn-border)] px-2">
        <IconButton title="返回" onClick={onBack}>
          <ChevronLeft size={18} />
        </IconButton>
        <span className="min-w-0 flex-1 truncate text-[14px] font-medium text-[var(--vn-text)]">
          {title}
        </span>
        {action && <HeaderAction {...action} />}
      </div>
      <div className="min-h-0 flex-1 overflow-y-auto">{children}</div>
    </div>
  );
}
