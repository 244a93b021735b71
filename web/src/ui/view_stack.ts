// A column's stack of views over its root: the root shows while nothing is pushed, else the top
// view. A push slides the new view in; a pop marks the top view as leaving, and the view queue
// drops it once its slide-out has ended; `popToRoot` and `replaceToRoot` change the stack at once.
// Every change notifies the listeners.

import { isValidElement, type ReactNode } from "react";

export const VnViewQueueStatus = { Normal: 0, Push: 1, Pop: 2 } as const;
export type VnViewQueueStatus = (typeof VnViewQueueStatus)[keyof typeof VnViewQueueStatus];

export interface StackedView {
  /** Unique within the stack's life: React's key for the view. */
  readonly id: number;
  readonly node: ReactNode;
  readonly status: VnViewQueueStatus;
}

/** The four operations a route manager forwards to the stack that owns a column. */
export interface StackRoute {
  setPush(fn: (node: ReactNode) => void): void;
  setPop(fn: () => void): void;
  setPopToRoot(fn: () => void): void;
  setReplaceToRoot(fn: (node: ReactNode) => void): void;
}

function keyOf(node: ReactNode): string | null {
  return isValidElement(node) ? node.key : null;
}

export class ViewStack {
  private list: StackedView[] = [];
  private nextId = 1;
  private readonly listeners = new Set<() => void>();

  /** The views on the stack, a leaving one included. */
  get views(): readonly StackedView[] {
    return this.list;
  }

  /** The views that stay: a leaving view no longer counts. */
  viewCount(): number {
    return this.list.filter((v) => v.status !== VnViewQueueStatus.Pop).length;
  }

  push(node: ReactNode): void {
    this.set([...this.list, { id: this.nextId++, node, status: VnViewQueueStatus.Push }]);
  }

  pushToFirst(_node: ReactNode): void {
    throw new Error("Method not implemented.");
  }

  /** Marks the top view as leaving; `finishPop` removes it. */
  pop(): void {
    const top = [...this.list].reverse().find((v) => v.status !== VnViewQueueStatus.Pop);
    if (!top) return;
    this.set(this.list.map((v) => (v === top ? { ...v, status: VnViewQueueStatus.Pop } : v)));
  }

  finishPop(id: number): void {
    const kept = this.list.filter((v) => !(v.id === id && v.status === VnViewQueueStatus.Pop));
    if (kept.length !== this.list.length) this.set(kept);
  }

  /** The slide-in of a pushed view has ended. */
  finishPush(id: number): void {
    const view = this.list.find((v) => v.id === id);
    if (view?.status !== VnViewQueueStatus.Push) return;
    this.set(this.list.map((v) => (v === view ? { ...v, status: VnViewQueueStatus.Normal } : v)));
  }

  popToRoot(): void {
    if (this.list.length > 0) this.set([]);
  }

  /** The view becomes the only one above the root, at once. */
  replaceToRoot(node: ReactNode): void {
    // The same keyed view again (the same conversation, not newly located) keeps its state.
    const only = this.list.length === 1 ? this.list[0] : undefined;
    const same =
      only !== undefined && keyOf(only.node) !== null && keyOf(only.node) === keyOf(node);
    this.set([{ id: same ? only.id : this.nextId++, node, status: VnViewQueueStatus.Normal }]);
  }

  subscribe(listener: () => void): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  addRouteListener(listener: () => void): void {
    this.listeners.add(listener);
  }

  removeRouteListener(listener: () => void): void {
    this.listeners.delete(listener);
  }

  /** Hands the stack's operations to a route manager; gives the function that takes them back. */
  bind(route: StackRoute): () => void {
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

  private set(next: StackedView[]): void {
    this.list = next;
    for (const listener of [...this.listeners]) listener();
  }
}
