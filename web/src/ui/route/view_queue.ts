// The stack of pushed views of a settings page. A push slides the new view in; a pop marks the
// top view as leaving and drops it once its slide-out has ended; `popToRoot` and
// `replaceToRoot` change the stack at once. Every change notifies the route listeners.

import type { ReactNode } from "react";

export const VnViewQueueStatus = { Normal: 0, Push: 1, Pop: 2 } as const;
export type VnViewQueueStatus = (typeof VnViewQueueStatus)[keyof typeof VnViewQueueStatus];

export interface QueuedView {
  readonly id: number;
  readonly view: ReactNode;
  status: VnViewQueueStatus;
}

export type RouteListener = () => void;

export class ViewQueue {
  private views: QueuedView[] = [];
  private nextId = 1;
  private readonly listeners = new Set<RouteListener>();
  /** A view that replaced the root content, if any. */
  private root: ReactNode | undefined;

  /** The views on the stack, the leaving one included. */
  entries(): readonly QueuedView[] {
    return this.views;
  }

  rootView(): ReactNode | undefined {
    return this.root;
  }

  /** The views that stay: a leaving view no longer counts. */
  viewCount(): number {
    return this.views.filter((v) => v.status !== VnViewQueueStatus.Pop).length;
  }

  push(view: ReactNode): void {
    this.views = [...this.views, { id: this.nextId++, view, status: VnViewQueueStatus.Push }];
    this.changed();
  }

  pushToFirst(_view: ReactNode): void {
    throw new Error("Method not implemented.");
  }

  /** Marks the top view as leaving; `finishPop` removes it when its animation ends. */
  pop(): void {
    const top = [...this.views].reverse().find((v) => v.status !== VnViewQueueStatus.Pop);
    if (!top) return;
    this.views = this.views.map((v) => (v === top ? { ...v, status: VnViewQueueStatus.Pop } : v));
    this.changed();
  }

  finishPop(id: number): void {
    const before = this.views.length;
    this.views = this.views.filter((v) => !(v.id === id && v.status === VnViewQueueStatus.Pop));
    if (this.views.length !== before) this.changed();
  }

  /** The slide-in of a pushed view has ended. */
  finishPush(id: number): void {
    const view = this.views.find((v) => v.id === id);
    if (view?.status !== VnViewQueueStatus.Push) return;
    this.views = this.views.map((v) =>
      v === view ? { ...v, status: VnViewQueueStatus.Normal } : v,
    );
    this.changed();
  }

  popToRoot(): void {
    if (this.views.length === 0) return;
    this.views = [];
    this.changed();
  }

  replaceToRoot(view: ReactNode): void {
    this.views = [];
    this.root = view;
    this.changed();
  }

  addRouteListener(listener: RouteListener): void {
    this.listeners.add(listener);
  }

  removeRouteListener(listener: RouteListener): void {
    this.listeners.delete(listener);
  }

  private changed(): void {
    for (const listener of [...this.listeners]) listener();
  }
}
