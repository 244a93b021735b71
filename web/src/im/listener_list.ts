// An ordered list of listeners: called in the order they were added; removal takes out the first
// entry that is the same function. Adding and removing make a new array, so calling the
// listeners copies nothing and a listener may add or remove listeners while they are called.

export class ListenerList<F extends (...args: never[]) => unknown> {
  private items: readonly F[] = [];

  add(listener: F): void {
    this.items = [...this.items, listener];
  }

  remove(listener: F): void {
    const at = this.items.indexOf(listener);
    if (at >= 0) this.items = [...this.items.slice(0, at), ...this.items.slice(at + 1)];
  }

  get size(): number {
    return this.items.length;
  }

  /** The listeners as they are now; later additions and removals leave this array as it is. */
  all(): readonly F[] {
    return this.items;
  }

  /** Calls every listener; a listener's failure goes to `failed` and the rest are still called. */
  callEach(failed: (error: unknown) => void, ...args: Parameters<F>): void {
    for (const listener of this.items) {
      try {
        listener(...args);
      } catch (error) {
        failed(error);
      }
    }
  }

  /** Calls every listener; the first failure propagates to the caller. */
  call(...args: Parameters<F>): void {
    for (const listener of this.items) listener(...args);
  }
}
