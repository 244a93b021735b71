// A column's stack of views over its root: the root shows while nothing is pushed, else the top
// view. Pushes and pops are announced so the column can animate and the narrow layout can slide.

import { isValidElement, type ReactNode } from "react";
import type { ContextRouteManager } from "../core/route_manager";

export interface StackedView {
  /** Unique within the stack's life: React's key for the view. */
  id: number;
  node: ReactNode;
}

function keyOf(node: ReactNode): string | null {
  return isValidElement(node) ? node.key : null;
}

export type StackListener = () => void;

export class ViewStack {
  private list: StackedView[] = [];
  private nextId = 1;
  private readonly listeners = new Set<StackListener>();

  get views(): readonly StackedView[] {
    return this.list;
  }

  viewCount(): number {
    return this.list.length;
  }

  push(node: ReactNode): void {
    this.list = [...this.list, { id: this.nextId++, node }];
    this.changed();
  }

  pop(): void {
    if (this.list.length === 0) return;
    this.list = this.list.slice(0, -1);
    this.changed();
  }

  popToRoot(): void {
    if (this.list.length === 0) return;
    this.list = [];
    this.changed();
  }

  /** The view becomes the only one above the root. */
  replaceToRoot(node: ReactNode): void {
    // The same keyed view again (the same conversation, not newly located) keeps its state.
    const only = this.list.length === 1 ? this.list[0] : undefined;
    const same =
      only !== undefined && keyOf(only.node) !== null && keyOf(only.node) === keyOf(node);
    this.list = [{ id: same ? only.id : this.nextId++, node }];
    this.changed();
  }

  subscribe(listener: StackListener): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  /** Hands the stack's operations to a route manager (RUZoz.routeLeft / routeRight). */
  bind(route: ContextRouteManager): () => void {
    route.setPush((node) => this.push(node));
    route.setPop(() => this.pop());
    route.setPopToRoot(() => this.popToRoot());
    route.setReplaceToRoot((node) => this.replaceToRoot(node));
    return () => {
      route.setPush(() => {});
      route.setPop(() => {});
      route.setPopToRoot(() => {});
      route.setReplaceToRoot(() => {});
    };
  }

  private changed(): void {
    for (const listener of [...this.listeners]) listener();
  }
}
