// Renders a view-model: the component re-renders on each notify, and the view-model hears when
// the view is shown and removed.

import { useEffect, useReducer, useState } from "react";
import type { Notifier } from "./notifier";

export function useViewModel<T extends Notifier>(create: () => T): T {
  const [vm] = useState(create);
  const [, rerender] = useReducer((n: number) => n + 1, 0);
  useEffect(() => {
    vm.listen(rerender);
    vm.didMount();
    return () => {
      vm.listen(undefined);
      vm.didUnMount();
    };
  }, [vm]);
  useEffect(() => {
    vm.takeAfterRender()?.();
  });
  return vm;
}

/** Re-renders on each notify of a long-lived view-model without owning its lifetime. */
export function useNotified(vm: Notifier): void {
  const [, rerender] = useReducer((n: number) => n + 1, 0);
  useEffect(() => {
    vm.listen(rerender);
    return () => vm.listen(undefined);
  }, [vm]);
}
