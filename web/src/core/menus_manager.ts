// The tab column's menus: each registered handler gives one menu (with its badge), listed in
// sort order.

import type { ReactNode } from "react";
import { EndpointCategory, EndpointID, EndpointManager } from "./endpoint_manager";

export interface Menus {
  id: string;
  routePath: string;
  title: string;
  icon?: ReactNode;
  selectedIcon?: ReactNode;
  /** Replaces navigation when set. */
  onPress?: () => void;
  badge?: number;
}

export class MenusManager {
  private static instance: MenusManager | undefined;

  static get shared(): MenusManager {
    MenusManager.instance ??= new MenusManager();
    return MenusManager.instance;
  }

  private refreshFn: () => void = () => {};

  constructor(private readonly endpoints: EndpointManager = EndpointManager.shared) {}

  register(id: string, handler: () => Menus | undefined, sort = 0): void {
    this.endpoints.setMethod(EndpointID.menusPrefix + id, handler, {
      category: EndpointCategory.menus,
      sort,
    });
  }

  menusList(): Menus[] {
    return this.endpoints.invokes<Menus>(EndpointCategory.menus);
  }

  /** Installed by the tab column. */
  setRefresh(fn: () => void): void {
    this.refreshFn = fn;
  }

  refresh(): void {
    this.refreshFn();
  }
}
