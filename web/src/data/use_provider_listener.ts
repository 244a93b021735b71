// The one hook through which components read a view-model: made once, mounted with the
// component, re-rendering it on every `notifyListener`, running the after-render callback once
// that render has been applied. A callback waits for its render even when later requests without
// one come first (a page landing between a jump's render request and its render would otherwise
// drop the jump's scroll); a later callback replaces it.

import { useEffect, useLayoutEffect, useRef, useState } from "react";
import type { ProviderListener } from "./provider_listener";

export interface ProviderListenerOptions {
  /**
   * Mounts the view-model as soon as its view is in the document, before the browser paints it,
   * instead of after that paint: a view whose first content the view-model fetches gets it one
   * frame sooner.
   */
  mountBeforePaint?: boolean;
}

export function useProviderListener<T extends ProviderListener>(
  create: () => T,
  options: ProviderListenerOptions = {},
): T {
  const [model] = useState(create);
  const [, setTick] = useState(0);
  const afterRender = useRef<(() => void) | undefined>(undefined);
  const beforePaint = options.mountBeforePaint === true;

  useLayoutEffect(
    () => (beforePaint ? mount(model, afterRender, setTick) : undefined),
    [model, beforePaint],
  );
  useEffect(
    () => (beforePaint ? undefined : mount(model, afterRender, setTick)),
    [model, beforePaint],
  );

  useEffect(() => {
    const after = afterRender.current;
    if (!after) return;
    afterRender.current = undefined;
    after();
  });

  return model;
}

/** Registers the renderer and mounts the view-model; gives the unmount. */
function mount(
  model: ProviderListener,
  afterRender: { current: (() => void) | undefined },
  setTick: (next: (t: number) => number) => void,
): () => void {
  model.listen((after) => {
    if (after) afterRender.current = after;
    setTick((t) => t + 1);
  });
  model.didMount();
  return () => {
    model.listen(undefined);
    model.didUnMount();
  };
}
