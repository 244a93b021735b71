// A panel over the room's central column with a title, a close button and a footer.

import type { ReactNode } from "react";

/** The "关闭" button of a panel's title row. */
export function CloseButton({ onClose }: { onClose(): void }) {
  return (
    <button
      type="button"
      title="关闭"
      onClick={onClose}
      className="px-1 text-[var(--vn-text-secondary)]"
    >
      ×
    </button>
  );
}

export function Overlay({
  title,
  onClose,
  children,
  footer,
  testId,
}: {
  title: ReactNode;
  onClose(): void;
  children: ReactNode;
  footer?: ReactNode;
  testId: string;
}) {
  return (
    <div className="absolute inset-0 z-10 flex items-start justify-center bg-[var(--vn-scrim)] p-4">
      <div
        data-testid={testId}
        className="flex max-h-full w-full max-w-xl flex-col rounded-lg bg-[var(--vn-bg)] text-[var(--vn-text)] shadow-xl"
      >
        <div className="flex items-center border-b border-[var(--vn-border)] px-4 py-2 font-medium">
          <span className="flex-1">{title}</span>
          <CloseButton onClose={onClose} />
        </div>
        <div className="min-h-0 flex-1 overflow-y-auto p-2">{children}</div>
        {footer !== undefined && (
          <div className="border-t border-[var(--vn-border)] px-4 py-2 text-[12px] text-[var(--vn-text-secondary)]">
            {footer}
          </div>
        )}
      </div>
    </div>
  );
}
