// The notify window's cards: the newest MAX_ITEMS kept, each going AUTO_DISMISS_MS after it
// was shown, after the pointer left it, or after the last change of the list, whichever is
// latest; no timer runs for the card under the pointer. Cards whose time runs out together go
// together, in one change of the list.

import type { NotificationPayload } from "../payload";

export const MAX_ITEMS = 5;
export const AUTO_DISMISS_MS = 5000;

export interface Card {
  /** Unique within the page (payload ids could repeat). */
  key: number;
  payload: NotificationPayload;
}

export interface StackTimers {
  set(fn: () => void, ms: number): unknown;
  clear(handle: unknown): void;
}

const realTimers: StackTimers = {
  set: (fn, ms) => setTimeout(fn, ms),
  clear: (handle) => clearTimeout(handle as ReturnType<typeof setTimeout>),
};

export class CardStack {
  private cards: readonly Card[] = [];
  private nextKey = 1;
  private readonly hovered = new Set<number>();
  private readonly timers = new Map<number, unknown>();
  private readonly expired = new Set<number>();
  private flush: unknown;

  constructor(
    private readonly onChange: (cards: readonly Card[]) => void,
    private readonly clock: StackTimers = realTimers,
  ) {}

  get items(): readonly Card[] {
    return this.cards;
  }

  add(payload: NotificationPayload): void {
    this.replace([...this.cards, { key: this.nextKey++, payload }].slice(-MAX_ITEMS));
  }

  remove(key: number): void {
    if (!this.cards.some((card) => card.key === key)) return;
    this.replace(this.cards.filter((card) => card.key !== key));
  }

  clear(): void {
    if (this.cards.length > 0) this.replace([]);
  }

  pointerEnter(key: number): void {
    this.hovered.add(key);
    this.stopTimer(key);
  }

  pointerLeave(key: number): void {
    this.hovered.delete(key);
    if (this.cards.some((card) => card.key === key)) this.startTimer(key);
  }

  /** Stops every timer (the page goes). */
  dispose(): void {
    for (const key of [...this.timers.keys()]) this.stopTimer(key);
    if (this.flush !== undefined) this.clock.clear(this.flush);
    this.flush = undefined;
    this.expired.clear();
  }

  private replace(cards: readonly Card[]): void {
    this.cards = cards;
    const live = new Set(cards.map((card) => card.key));
    for (const key of [...this.timers.keys()]) if (!live.has(key)) this.stopTimer(key);
    for (const key of [...this.hovered]) if (!live.has(key)) this.hovered.delete(key);
    for (const card of cards) if (!this.hovered.has(card.key)) this.startTimer(card.key);
    this.onChange(cards);
  }

  private startTimer(key: number): void {
    this.stopTimer(key);
    this.timers.set(
      key,
      this.clock.set(() => {
        this.timers.delete(key);
        this.expire(key);
      }, AUTO_DISMISS_MS),
    );
  }

  /** Gathers the cards whose timers end at the same moment, then removes them at once. */
  private expire(key: number): void {
    this.expired.add(key);
    this.flush ??= this.clock.set(() => {
      this.flush = undefined;
      const gone = new Set(this.expired);
      this.expired.clear();
      if (this.cards.some((card) => gone.has(card.key))) {
        this.replace(this.cards.filter((card) => !gone.has(card.key)));
      }
    }, 0);
  }

  private stopTimer(key: number): void {
    const handle = this.timers.get(key);
    if (handle === undefined) return;
    this.clock.clear(handle);
    this.timers.delete(key);
  }
}
