// The page's toasts for code outside components (menu actions, module rows): the same list the
// toast provider shows.

import { Toast } from "@base-ui/react/toast";

export const appToasts = Toast.createToastManager();

export function toastError(text: string): void {
  appToasts.add({ title: text, type: "error" });
}

export function toastInfo(text: string): void {
  appToasts.add({ title: text });
}

export function toastWarning(text: string): void {
  appToasts.add({ title: text, type: "warning" });
}
