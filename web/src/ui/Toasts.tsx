// The application's toasts around its view: the toast layer is loaded at the window's first
// toast, so that a window parses none of it before its first screen; the toasts raised while it
// loads wait for it.

import { lazy, Suspense, useEffect, useState, type ReactNode } from "react";
import { appToastGate } from "./toast";

const ToastLayer = lazy(() => import("./ToastLayer"));

export function ToastProviders({ children }: { children: ReactNode }) {
  const [wanted, setWanted] = useState(false);
  useEffect(() => appToastGate.expectLayer(() => setWanted(true)), []);
  return (
    <>
      {children}
      {wanted && (
        <Suspense fallback={null}>
          <ToastLayer onListening={appToastGate.open} />
        </Suspense>
      )}
    </>
  );
}
