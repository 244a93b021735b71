// Gathers the message saves asked for within one task and sends them to the store together once
// the task's own work is done: a burst's slice of received messages costs the page one command
// and one answer instead of one each. Every save keeps its own outcome: the batch's answer holds
// one per message (null for a saved one, the error text otherwise), and a rejection of the whole
// command rejects each save with its text. A task that asks for one save sends it alone.

/** Sends the gathered items; resolves with one outcome per item, in order. */
export type SendMany<T> = (items: T[]) => Promise<unknown>;
export type SendOne<T> = (item: T) => Promise<void>;

interface Waiting<T> {
  item: T;
  resolve(): void;
  reject(reason: unknown): void;
}

/** The text a save gets when the batch's answer holds no outcome for it. */
export const NO_OUTCOME = "the store answered no outcome for this message";

export class SaveBatch<T> {
  private waiting: Waiting<T>[] = [];
  private readonly flushNow = () => this.flush();

  constructor(
    private readonly sendMany: SendMany<T>,
    private readonly sendOne: SendOne<T>,
    private readonly schedule: (flush: () => void) => void = (flush) => queueMicrotask(flush),
  ) {}

  /** Queues a save; it goes out with the others asked for in this task. */
  add(item: T): Promise<void> {
    return new Promise<void>((resolve, reject) => {
      if (this.waiting.length === 0) this.schedule(this.flushNow);
      this.waiting.push({ item, resolve, reject });
    });
  }

  private flush(): void {
    const batch = this.waiting;
    this.waiting = [];
    if (batch.length === 1) {
      const [only] = batch as [Waiting<T>];
      this.sendOne(only.item).then(only.resolve, only.reject);
      return;
    }
    this.sendMany(batch.map((w) => w.item)).then(
      (outcomes) => {
        const list = Array.isArray(outcomes) ? (outcomes as unknown[]) : [];
        batch.forEach((w, i) => {
          const outcome = i < list.length ? list[i] : NO_OUTCOME;
          if (outcome === null) w.resolve();
          else w.reject(typeof outcome === "string" ? outcome : JSON.stringify(outcome));
        });
      },
      (reason: unknown) => {
        for (const w of batch) w.reject(reason);
      },
    );
  }
}
