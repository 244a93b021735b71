// The panels' own confirmation dialog: "取消" closes, "确定" runs the action.

import { Dialog } from "@base-ui/react/dialog";
import { useSyncExternalStore } from "react";
import { changed, pendingConfirm, subscribeConfirm } from "./confirm_store";

export function ConfirmHost() {
  const current = useSyncExternalStore(subscribeConfirm, pendingConfirm);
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
