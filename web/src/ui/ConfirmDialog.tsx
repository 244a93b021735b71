// The confirmation: an optional title, the question, "取消" (closes) and "确定" (confirms, then
// closes).

import type { ReactNode } from "react";
import { Dialog } from "./Dialog";

export interface ConfirmRequest {
  content: ReactNode;
  title?: string;
}

export function ConfirmDialog({
  request,
  onOk,
  onClose,
}: {
  /** Nothing while no question is asked. */
  request: ConfirmRequest | undefined;
  onOk(): void;
  onClose(): void;
}) {
  return (
    <Dialog open={request !== undefined} onClose={onClose} label="提示">
      {request && (
        <div data-testid="vn-alert" className="w-[360px] p-5">
          {request.title && (
            <div className="mb-2 text-base font-medium text-[var(--vn-text)]">{request.title}</div>
          )}
          <div className="text-sm leading-6 text-[var(--vn-text)]">{request.content}</div>
          <div className="mt-5 flex justify-end gap-2">
            <button
              type="button"
              onClick={onClose}
              className="h-8 rounded-md px-4 text-sm text-[var(--vn-text)] transition hover:bg-[var(--vn-hover)] focus-visible:ring-2 focus-visible:ring-[var(--vn-theme)] focus-visible:outline-none"
            >
              取消
            </button>
            <button
              type="button"
              onClick={onOk}
              className="h-8 rounded-md bg-[var(--vn-theme)] px-4 text-sm font-medium text-white transition hover:brightness-110 focus-visible:ring-2 focus-visible:ring-[var(--vn-theme)] focus-visible:ring-offset-1 focus-visible:outline-none"
            >
              确定
            </button>
          </div>
        </div>
      )}
    </Dialog>
  );
}
