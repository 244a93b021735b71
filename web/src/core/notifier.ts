// Kept for the view-models that still extend it; new view-models extend ProviderListener of
// the data layer.
// The base of listener-notifying view-models: a view registers one renderer and is asked to
// re-render at most once per microtask, however many changes happen in between.

export class Notifier {
  private callback: (() => void) | undefined;
  private pending = false;
  private afterRender: (() => void) | undefined;

  listen(callback: (() => void) | undefined): void {
    this.callback = callback;
  }

  notifyListener(afterRender?: () => void): void {
    if (afterRender) this.afterRender = afterRender;
    if (this.pending) return;
    this.pending = true;
    queueMicrotask(() => {
      if (!this.pending) return;
      this.pending = false;
      this.callback?.();
    });
  }

  /** The after-render callback of the last notify, once (called by the view after its render). */
  takeAfterRender(): (() => void) | undefined {
    const fn = this.afterRender;
    this.afterRender = undefined;
    return fn;
  }

  didMount(): void {}

  didUnMount(): void {
    this.pending = false;
    this.afterRender = undefined;
  }
}
