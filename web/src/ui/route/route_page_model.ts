// The state of a settings page with its own stack of sub-pages: the pushed views, each with its
// route configuration and its finish button's state, and the route data shared by every row and
// sub-page. The header is derived from it; the component only draws it.

import type { ReactNode } from "react";
import { ViewStack } from "../../ui/view_stack";

/** The finish button of one pushed sub-page, as its owner drives it. */
export interface FinishButtonControl {
  loading(flag: boolean): void;
  disable(flag: boolean): void;
}

/** The settings of one pushed sub-page. */
export interface RouteContextConfig {
  title?: string;
  showFinishButton?: boolean;
  finishButtonTitle?: string;
  onFinish?: () => void | Promise<void>;
  onFinishContext?: (page: RouteContext) => void;
}

/** What rows and sub-pages use of the page they are in. */
export interface RouteContext<D = unknown> extends FinishButtonControl {
  push(view: ReactNode, config?: RouteContextConfig): void;
  pop(): void;
  popToRoot(): void;
  routeData(): D;
  setRouteData(data: D): void;
}

export interface HeaderState {
  showBack: boolean;
  title: string;
  right: "finish" | "close";
  finishTitle: string;
  finishDisabled: boolean;
  finishLoading: boolean;
}

interface Pushed {
  config: RouteContextConfig;
  disabled: boolean;
  loading: boolean;
}

export class RoutePageModel<D = unknown> implements RouteContext<D> {
  readonly queue = new ViewStack();
  private pushed: Pushed[] = [];
  private data: D | undefined;
  private readonly listeners = new Set<() => void>();

  constructor(private title: string) {}

  setTitle(title: string): void {
    if (title === this.title) return;
    this.title = title;
    this.changed();
  }

  header(): HeaderState {
    const top = this.pushed[this.pushed.length - 1];
    return {
      showBack: this.pushed.length > 0,
      title: top?.config.title ?? this.title,
      right: top?.config.showFinishButton ? "finish" : "close",
      finishTitle: top?.config.finishButtonTitle || "完成",
      finishDisabled: top?.disabled ?? false,
      finishLoading: top?.loading ?? false,
    };
  }

  push(view: ReactNode, config: RouteContextConfig = {}): void {
    const entry: Pushed = { config, disabled: false, loading: false };
    const control: RouteContext<D> = {
      push: (v, c) => this.push(v, c),
      pop: () => this.pop(),
      popToRoot: () => this.popToRoot(),
      routeData: () => this.routeData(),
      setRouteData: (d) => this.setRouteData(d),
      loading: (flag) => this.setButton(entry, { loading: flag }),
      disable: (flag) => this.setButton(entry, { disabled: flag }),
    };
    config.onFinishContext?.(control);
    this.pushed = [...this.pushed, entry];
    this.queue.push(view);
    this.changed();
  }

  pop(): void {
    if (this.pushed.length === 0) return;
    this.pushed = this.pushed.slice(0, -1);
    this.queue.pop();
    this.changed();
  }

  popToRoot(): void {
    if (this.pushed.length === 0) return;
    this.pushed = [];
    this.queue.popToRoot();
    this.changed();
  }

  /** Runs the top sub-page's finish action (ignored while disabled or busy). */
  finish(): void {
    const top = this.pushed[this.pushed.length - 1];
    if (!top || top.disabled || top.loading) return;
    void top.config.onFinish?.();
  }

  routeData(): D {
    return this.data as D;
  }

  setRouteData(data: D): void {
    this.data = data;
  }

  loading(flag: boolean): void {
    const top = this.pushed[this.pushed.length - 1];
    if (top) this.setButton(top, { loading: flag });
  }

  disable(flag: boolean): void {
    const top = this.pushed[this.pushed.length - 1];
    if (top) this.setButton(top, { disabled: flag });
  }

  subscribe(listener: () => void): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  private setButton(entry: Pushed, change: Partial<Pick<Pushed, "disabled" | "loading">>): void {
    if (change.disabled !== undefined) entry.disabled = change.disabled;
    if (change.loading !== undefined) entry.loading = change.loading;
    if (this.pushed.includes(entry)) this.changed();
  }

  private changed(): void {
    for (const listener of [...this.listeners]) listener();
  }
}
