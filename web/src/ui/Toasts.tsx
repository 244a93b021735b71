// The kit's toasts: a provider around the application and a viewport at the bottom centre.

import { Toast } from "@base-ui/react/toast";
import type { ReactNode } from "react";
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

export function ToastProviders({ children }: { children: ReactNode }) {
  return (
    <Toast.Provider timeout={2500} limit={3} toastManager={appToasts}>
      {children}
      <Toast.Portal>
        <Toast.Viewport className="fixed bottom-6 left-1/2 z-50 flex -translate-x-1/2 flex-col items-center gap-2">
          <ToastList />
        </Toast.Viewport>
      </Toast.Portal>
    </Toast.Provider>
  );
}
