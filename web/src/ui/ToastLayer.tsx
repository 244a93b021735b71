// The kit's toasts: the list's provider and a viewport at the bottom centre. A chunk of its own,
// loaded at a window's first toast (see Toasts.tsx).

import { Toast } from "@base-ui/react/toast";
import { useEffect } from "react";
import { appToasts } from "./toast";

function ToastList() {
  const { toasts } = Toast.useToastManager();
  return toasts.map((toast) => (
    <Toast.Root
      key={toast.id}
      toast={toast}
      className="rounded-md bg-[var(--vn-toast-bg)] px-4 py-2 text-sm text-[var(--vn-toast-text)] shadow-lg"
    >
      <Toast.Title className="font-medium" />
      <Toast.Description />
    </Toast.Root>
  ));
}

/** Calls `onListening` once the provider before it has subscribed to the list (its effect runs
 *  after those of the provider's tree). */
function Listening({ onListening }: { onListening: () => void }) {
  useEffect(onListening, [onListening]);
  return null;
}

export default function ToastLayer({ onListening }: { onListening: () => void }) {
  return (
    <>
      <Toast.Provider timeout={2500} limit={3} toastManager={appToasts}>
        <Toast.Portal>
          <Toast.Viewport className="fixed bottom-6 left-1/2 z-50 flex -translate-x-1/2 flex-col items-center gap-2">
            <ToastList />
          </Toast.Viewport>
        </Toast.Portal>
      </Toast.Provider>
      <Listening onListening={onListening} />
    </>
  );
}
