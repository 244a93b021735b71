// Routes by path (registered as endpoints in the `routes` category) and the browser history
// entries that pushing a route adds.

import type { ReactNode } from "react";
import { EndpointCategory, EndpointID, EndpointManager } from "./endpoint_manager";

export type RouteFactory = (param?: unknown) => ReactNode;

function randomSid(): string {
  let sid = "";
  for (let i = 0; i < 6; i++) sid += Math.floor(Math.random() * 36).toString(36);
  return sid;
}

export class RouteManager {
  private static instance: RouteManager | undefined;

  static get shared(): RouteManager {
    RouteManager.instance ??= new RouteManager();
    return RouteManager.instance;
  }

  currentPath = "/";

  constructor(private readonly endpoints: EndpointManager = EndpointManager.shared) {}

  register(path: string, factory: RouteFactory): void {
    this.endpoints.setMethod(EndpointID.routePrefix + path, factory as (p: unknown) => unknown, {
      category: EndpointCategory.routes,
    });
  }

  get(path: string, param?: unknown): ReactNode | undefined {
    return this.endpoints.invoke<ReactNode>(EndpointID.routePrefix + path, param);
  }

  /** Makes `path` current; a route that gives an element adds a history entry with its `sid`. */
  push(path: string, param?: unknown): void {
    this.currentPath = path;
    const element = this.get(path, param);
    if (element === undefined || element === null || typeof history === "undefined") return;
    const sid = new URLSearchParams(location.search).get("sid") || randomSid();
    history.pushState({ path }, "", `${path}?sid=${sid}`);
  }

  /**
   * Follows the browser's back/forward and page-show events: the location's path becomes
   * current when it is a route (the address the page was loaded from is none).
   * Following adds no history entry of its own, or going back would drop the entries ahead and
   * pile up copies of the one it came to.
   */
  watchHistory(target: Window = window): () => void {
    const follow = () => {
      const path = target.location.pathname;
      if (this.endpoints.get(EndpointID.routePrefix + path)) this.currentPath = path;
    };
    target.addEventListener("popstate", follow);
    target.addEventListener("pageshow", follow);
    return () => {
      target.removeEventListener("popstate", follow);
      target.removeEventListener("pageshow", follow);
    };
  }
}

type Forward<A extends unknown[]> = (...args: A) => void;

/** A view stack's operations, forwarded to the functions its owning view installs. */
export class ContextRouteManager {
  private pushFn: Forward<[ReactNode]> = () => {};
  private replaceToRootFn: Forward<[ReactNode]> = () => {};
  private popFn: Forward<[]> = () => {};
  private popToRootFn: Forward<[]> = () => {};

  push(element: ReactNode): void {
    this.pushFn(element);
  }
  replaceToRoot(element: ReactNode): void {
    this.replaceToRootFn(element);
  }
  pop(): void {
    this.popFn();
  }
  popToRoot(): void {
    this.popToRootFn();
  }

  setPush(fn: Forward<[ReactNode]>): void {
    this.pushFn = fn;
  }
  setReplaceToRoot(fn: Forward<[ReactNode]>): void {
    this.replaceToRootFn = fn;
  }
  setPop(fn: Forward<[]>): void {
    this.popFn = fn;
  }
  setPopToRoot(fn: Forward<[]>): void {
    this.popToRootFn = fn;
  }
}
