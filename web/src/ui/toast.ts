// The page's toasts: one list, shown by the toast provider at the application's root. Components
// and plain modules alike add to it through `showToast`.

import { Toast } from "@base-ui/react/toast";

export type ToastKind = "success" | "error" | "warning" | "info";

/** The list the toast provider shows (tests watch its `add`). */
export const appToasts = Toast.createToastManager();

export function showToast(kind: ToastKind, text: string): void {
  appToasts.add({ title: text, type: kind });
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
