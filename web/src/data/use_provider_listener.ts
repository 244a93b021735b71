// The one hook through which components read a view-model: made once, mounted with the
// component, re-rendering it on every `notifyListener`, running the after-render callback once
// that render has been applied. A callback waits for its render even when later requests without
// one come first (a page landing between a jump's render request and its render would otherwise
// drop the jump's scroll); a later callback replaces it.

import { useEffect, useRef, useState } from "react";
import type { ProviderListener } from "./provider_listener";

export function useProviderListener<T extends ProviderListener>(create: () => T): T {
  const [model] = useState(create);
  const [, setTick] = useState(0);
  const afterRender = useRef<(() => void) | undefined>(undefined);

  useEffect(() => {
    model.listen((after) => {
      if (after) afterRender.current = after;
      setTick((t) => t + 1);
    });
    model.didMount();
    return () => {
      model.listen(undefined);
      model.didUnMount();
    };
  }, [model]);

  useEffect(() => {
    const after = afterRender.current;
    if (!after) return;
    afterRender.current = undefined;
    after();
  });

  return model;
}
