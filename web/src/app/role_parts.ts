// What a window role's chunk gives the boot: its view, its modules and its gateway bridge.

import type { ReactNode } from "react";
import type { Module } from "../core/module_manager";

export interface RoleParts {
  view(): ReactNode;
  /** The modules registered before the first render, in order. */
  modules(): Module[];
  /** The modules registered once the window has started. */
  laterModules(): Promise<Module[]>;
  initGatewayBridge(): void;
}

/** The parts of a page that only shows a view (the notify and live windows). */
export function viewOnly(view: () => ReactNode): RoleParts {
  return {
    view,
    modules: () => [],
    laterModules: () => Promise.resolve([]),
    initGatewayBridge: () => {},
  };
}
