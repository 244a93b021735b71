// One load at a time. A busy room settles dozens of orders at the end of a round, each asking
// for the balances again: a reload asked for while one runs starts once that one has ended, so
// the answer handed on is always one asked for after the last request, and only the answer of
// the last load is handed on.

export class SerialLoad<T> {
  private running = false;
  private again = false;
  private stopped = false;

  /** `load` must not fail: it gives its failures as part of its value. */
  constructor(
    private readonly load: () => Promise<T>,
    private readonly done: (value: T) => void,
  ) {}

  request(): void {
    if (this.stopped) return;
    if (this.running) {
      this.again = true;
      return;
    }
    void this.run();
  }

  /** No further loads; an answer still on its way is dropped. */
  stop(): void {
    this.stopped = true;
  }

  private async run(): Promise<void> {
    this.running = true;
    try {
      for (;;) {
        this.again = false;
        const value = await this.load();
        if (this.stopped) return;
        if (!this.again) {
          this.done(value);
          return;
        }
      }
    } finally {
      this.running = false;
    }
  }
}
