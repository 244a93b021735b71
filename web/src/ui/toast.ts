// The page's toasts: one list, shown by the toast layer at the application's root. Components
// and plain modules alike add to it through `showToast`; the layer is loaded at the first toast.

import { Toast } from "@base-ui/react/toast";
import { toastGate } from "./toast_gate";

export type ToastKind = "success" | "error" | "warning" | "info";

/** The list the toast layer shows (tests watch its `add`). */
export const appToasts = Toast.createToastManager();

/** The way from `showToast` to the list, holding the toasts raised while the layer loads. */
export const appToastGate = toastGate<{ title: string; type: ToastKind }>((toast) => {
  appToasts.add(toast);
});

export function showToast(kind: ToastKind, text: string): void {
  appToastGate.raise({ title: text, type: kind });
}

/** The service's message of a REST rejection (`msg`), else its own text, else `fallback`. */
export function errorMessage(error: unknown, fallback = ""): string {
  if (typeof error === "string" && error) return error;
  if (typeof error === "object" && error !== null) {
    const msg = (error as { msg?: unknown }).msg;
    if (typeof msg === "string" && msg) return msg;
    const message = (error as { message?: unknown }).message;
    if (typeof message === "string" && message && !fallback) return message;
  }
  return fallback;
}
