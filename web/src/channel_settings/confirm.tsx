// Confirmations of the settings rows: the base context's alert when the page has one, else the
// panels' own dialog ("取消" closes, "确定" runs the action).

import { Dialog } from "@base-ui/react/dialog";
import { useSyncExternalStore } from "react";
import { RUZoz } from "../core/ruzoz";

interface Pending {
  content: string;
  title?: string;
  onOk(): void;
}

interface AlertHost {
  showAlert(options: { content: string; title?: string; onOk: () => void }): void;
}

function baseAlert(): AlertHost | undefined {
  const base = RUZoz.shared.baseContext as Partial<AlertHost> | undefined;
  return typeof base?.showAlert === "function" ? (base as AlertHost) : undefined;
}

let pending: Pending | undefined;
const listeners = new Set<() => void>();
function changed(next: Pending | undefined) {
  pending = next;
  for (const listener of [...listeners]) listener();
}

/** Asks `content`; `onOk` runs only on "确定". */
export function showConfirm(content: string, onOk: () => void, title?: string): void {
  const base = baseAlert();
  if (base) {
    base.showAlert({ content, title, onOk });
    return;
  }
  changed({ content, title, onOk });
}

export function ConfirmHost() {
  const current = useSyncExternalStore(
    (fn) => {
      listeners.add(fn);
      return () => listeners.delete(fn);
    },
    () => pending,
  );
  return (
    <Dialog.Root open={!!current} onOpenChange={(open) => !open && changed(undefined)}>
      <Dialog.Portal>
        <Dialog.Backdrop className="fixed inset-0 z-[60] bg-black/30" />
        <Dialog.Popup className="fixed left-1/2 top-1/2 z-[61] w-[360px] -translate-x-1/2 -translate-y-1/2 rounded-lg bg-[var(--vn-bg)] p-5 text-[var(--vn-text)] shadow-xl">
          {current?.title && (
            <Dialog.Title className="mb-2 text-base font-medium">{current.title}</Dialog.Title>
          )}
          <Dialog.Description className="text-sm leading-6">{current?.content}</Dialog.Description>
          <div className="mt-5 flex justify-end gap-2">
            <button
              type="button"
              className="h-8 rounded-md px-4 text-sm hover:bg-[var(--vn-hover)]"
              onClick={() => changed(undefined)}
            >
              取消
            </button>
            <button
              type="button"
              className="h-8 rounded-md bg-[var(--vn-theme)] px-4 text-sm text-white hover:brightness-110"
              onClick={() => {
                const ok = current?.onOk;
                changed(undefined);
                ok?.();
              }}
            >
              确定
            </button>
          </div>
        </Dialog.Popup>
      </Dialog.Portal>
    </Dialog.Root>
  );
}
