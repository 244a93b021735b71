// Renders a view-model: `create` makes it once, `render` gives the elements for it.

import type { ReactNode } from "react";
import type { ProviderListener } from "./provider_listener";
import { useProviderListener } from "./use_provider_listener";

export interface ProviderProps<T extends ProviderListener> {
  create: () => T;
  render: (model: T) => ReactNode;
}

export function Provider<T extends ProviderListener>({ create, render }: ProviderProps<T>) {
  const model = useProviderListener(create);
  return <>{render(model)}</>;
}
