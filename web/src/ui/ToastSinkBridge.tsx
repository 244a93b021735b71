// Points the toasts of plain modules (ui/panel_toasts) at the toast manager of the tree it is
// mounted in; mounted once at the application's root, inside the toast providers.

import { Toast } from "@base-ui/react/toast";
import { useEffect } from "react";
import { setToastSink } from "./panel_toasts";

export function ToastSinkBridge() {
  const toasts = Toast.useToastManager();
  useEffect(() => setToastSink((type, title) => toasts.add({ title, type })), [toasts]);
  return null;
}
