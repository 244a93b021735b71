// The page's toast manager: services outside React (the media upload, for one) show their toasts
// through it; the toast provider renders them beside those that components add.

import { Toast } from "@base-ui/react/toast";

export const pageToasts = Toast.createToastManager();

/** An error toast from anywhere in the page. */
export function showErrorToast(text: string): void {
  pageToasts.add({ title: text, type: "error" });
}
