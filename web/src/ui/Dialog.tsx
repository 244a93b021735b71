// A modal dialog over a dimmed page, centred, with a close button at its top right.

import { Dialog as BaseUIDialog } from "@base-ui/react/dialog";
import { X } from "lucide-react";
import type { ReactNode } from "react";

export function Dialog({
  open,
  onClose,
  label,
  className = "",
  children,
}: {
  open: boolean;
  onClose(): void;
  label: string;
  className?: string;
  children: ReactNode;
}) {
  return (
    <BaseUIDialog.Root
      open={open}
      onOpenChange={(next) => {
        if (!next) onClose();
      }}
    >
      <BaseUIDialog.Portal>
        <BaseUIDialog.Backdrop className="fixed inset-0 z-50 bg-[var(--vn-scrim)]" />
        <BaseUIDialog.Popup
          aria-label={label}
          className={`fixed top-1/2 left-1/2 z-50 max-h-[90vh] -translate-x-1/2 -translate-y-1/2 overflow-hidden rounded-xl bg-[var(--vn-bg)] shadow-2xl outline-none ${className}`}
        >
          {children}
          <BaseUIDialog.Close
            aria-label="关闭"
            className="absolute top-3 right-3 inline-flex h-7 w-7 items-center justify-center rounded-full text-[var(--vn-text-secondary)] transition hover:bg-[var(--vn-hover)] focus-visible:ring-2 focus-visible:ring-[var(--vn-theme)] focus-visible:outline-none"
          >
            <X size={16} />
          </BaseUIDialog.Close>
        </BaseUIDialog.Popup>
      </BaseUIDialog.Portal>
    </BaseUIDialog.Root>
  );
}
