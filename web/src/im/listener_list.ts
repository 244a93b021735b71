// An ordered list of listeners: called in the order they were added; removal takes out the first
// entry that is the same function.

export class ListenerList<F extends (...args: never[]) => unknown> {
  private items: F[] = [];

  add(listener: F): void {
    this.items.push(listener);
  }

  remove(listener: F): void {
    const at = this.items.indexOf(listener);
    if (at >= 0) this.items.splice(at, 1);
  }

  get size(): number {
    return this.items.length;
  }

  /** A snapshot, so that a listener may add or remove listeners while they are being called. */
  all(): readonly F[] {
    return this.items.slice();
  }

  /** Calls every listener; a listener's failure goes to `failed` and the rest are still called. */
  callEach(failed: (error: unknown) => void, ...args: Parameters<F>): void {
    for (const listener of this.all()) {
      try {
        listener(...args);
      } catch (error) {
        failed(error);
      }
    }
  }

  /** Calls every listener; the first failure propagates to the caller. */
  call(...args: Parameters<F>): void {
    for (const listener of this.all()) listener(...args);
  }
}
