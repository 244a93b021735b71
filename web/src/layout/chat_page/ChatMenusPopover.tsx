// The "+" menu of the chat page: the entries feature modules register (read when it opens; the
// chat page hands them over from the page's registry).

import { Popover } from "@base-ui/react/popover";
import type { ReactNode } from "react";
import { Tooltip } from "../../ui/Tooltip";

export interface ChatMenu {
  icon?: ReactNode;
  title: string;
  onClick?: () => void;
}

export function ChatMenusPopover({
  open,
  onOpenChange,
  trigger,
  menus: entries,
}: {
  open: boolean;
  onOpenChange(open: boolean): void;
  trigger: ReactNode;
  menus(): ChatMenu[];
}) {
  const menus = open ? entries() : [];
  return (
    <Popover.Root open={open} onOpenChange={onOpenChange}>
      <Tooltip text="更多" popupOpen={open}>
        <Popover.Trigger
          aria-label="更多"
          data-testid="chat-add"
          className="inline-flex h-7 w-7 items-center justify-center rounded-full text-[var(--vn-text-secondary)] outline-none transition hover:bg-[var(--vn-hover)] hover:text-[var(--vn-text)] focus-visible:ring-2 focus-visible:ring-[var(--vn-theme)]"
        >
          {trigger}
        </Popover.Trigger>
      </Tooltip>
      {/* without entries the menu shows nothing at all */}
      {menus.length > 0 && (
        <Popover.Portal>
          <Popover.Positioner side="bottom" align="end" sideOffset={6} className="z-50">
            <Popover.Popup className="min-w-[150px] rounded-lg border border-[var(--vn-border)] bg-[var(--vn-bg)] py-1 text-[13px] text-[var(--vn-text)] shadow-lg outline-none">
              {menus.map((menu, i) => (
                <button
                  key={`${menu.title}-${i}`}
                  type="button"
                  className="flex w-full items-center gap-2 px-4 py-2 text-left outline-none hover:bg-[var(--vn-hover)] focus-visible:bg-[var(--vn-hover)]"
                  onClick={() => {
                    menu.onClick?.();
                    onOpenChange(false);
                  }}
                >
                  {menu.icon}
                  {menu.title}
                </button>
              ))}
            </Popover.Popup>
          </Popover.Positioner>
        </Popover.Portal>
      )}
    </Popover.Root>
  );
}
