// The base of every view-model: any number of re-render requests within one task give one
// re-render, in a microtask, and only the last after-render callback given runs after it.

export type RenderRequest = (afterRender?: () => void) => void;

export class ProviderListener {
  _notifyPending = false;
  private pendingAfterRender: (() => void) | undefined;
  private callback: RenderRequest | undefined;
  /** Bumped when a pending request is dropped, so its microtask does nothing. */
  private generation = 0;

  notifyListener(afterRender?: () => void): void {
    if (afterRender) this.pendingAfterRender = afterRender;
    if (this._notifyPending) return;
    this._notifyPending = true;
    const generation = this.generation;
    queueMicrotask(() => {
      if (generation !== this.generation) return;
      this._notifyPending = false;
      const after = this.pendingAfterRender;
      this.pendingAfterRender = undefined;
      this.callback?.(after);
    });
  }

  /**
   * Hands on a re-render that another view-model has batched already, in the same microtask:
   * a view that shows a view-model's changes repaints once, not one microtask later again.
   */
  protected forwardRender(afterRender?: () => void): void {
    this.callback?.(afterRender);
  }

  /** Registers the renderer (undefined unregisters it). */
  listen(callback: RenderRequest | undefined): void {
    this.callback = callback;
  }

  /** The screen is shown: subclasses subscribe to the IM client's listeners here. */
  didMount(): void {}

  /** The screen is gone: subclasses unsubscribe here; a pending re-render is dropped. */
  didUnMount(): void {
    this.generation++;
    this._notifyPending = false;
    this.pendingAfterRender = undefined;
  }
}
