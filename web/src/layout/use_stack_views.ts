// A view stack's views as a component reads them.

import { useSyncExternalStore } from "react";
import type { ViewStack } from "./view_stack";

export function useStackViews(stack: ViewStack) {
  return useSyncExternalStore(
    (changed) => stack.subscribe(changed),
    () => stack.views,
  );
}
