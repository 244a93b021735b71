// The one hook through which components read a view-model: made once, mounted with the
// component, re-rendering it on every `notifyListener`, running the after-render callback once
// that render has been applied. A callback waits for its render even when later requests without
// one come first (a page landing between a jump's render request and its render would otherwise
// drop the jump's scroll), and it never runs in the effects of an earlier render that were still
// waiting when it was given (on a slow machine a jump's scroll would then look for rows not drawn
// yet); a later callback replaces it.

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
  // the number of render requests this render has taken in
  const [rendered, setRendered] = useState(0);
  const renders = useRef<Renders>({ requested: 0, after: undefined });
  const beforePaint = options.mountBeforePaint === true;

  useLayoutEffect(
    () => (beforePaint ? mount(model, renders.current, setRendered) : undefined),
    [model, beforePaint],
  );
  useEffect(
    () => (beforePaint ? undefined : mount(model, renders.current, setRendered)),
    [model, beforePaint],
  );

  useEffect(() => {
    const after = renders.current.after;
    if (!after || rendered < after.request) return;
    renders.current.after = undefined;
    after.run();
  });

  return model;
}

/** The render requests made so far, and the callback waiting for the render of its request. */
interface Renders {
  requested: number;
  after: { run: () => void; request: number } | undefined;
}

/** Registers the renderer and mounts the view-model; gives the unmount. */
function mount(
  model: ProviderListener,
  renders: Renders,
  setRendered: (next: (n: number) => number) => void,
): () => void {
  model.listen((after) => {
    renders.requested++;
    if (after) renders.after = { run: after, request: renders.requested };
    setRendered((n) => n + 1);
  });
  model.didMount();
  return () => {
    model.listen(undefined);
    model.didUnMount();
  };
}
