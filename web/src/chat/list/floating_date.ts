// The day pill floating at the top of the list while it scrolls: the day of the first visible
// message, faded out 1500 ms after the visible range last changed.

import { dayKeyText } from "../../data/date_texts";

export const FLOATING_DATE_FADE_MS = 1500;

export interface FloatingDateState {
  text: string;
  visible: boolean;
}

export class FloatingDate {
  private state: FloatingDateState = { text: "", visible: false };
  private timer: ReturnType<typeof setTimeout> | undefined;

  constructor(private readonly onChange: (state: FloatingDateState) => void) {}

  get current(): FloatingDateState {
    return this.state;
  }

  /** The visible range changed; `dayKey` is the first visible message's day. */
  show(dayKey: number | undefined): void {
    if (dayKey === undefined) return;
    this.set({ text: dayKeyText(dayKey), visible: true });
    if (this.timer !== undefined) clearTimeout(this.timer);
    this.timer = setTimeout(() => {
      this.timer = undefined;
      this.set({ ...this.state, visible: false });
    }, FLOATING_DATE_FADE_MS);
  }

  dispose(): void {
    if (this.timer !== undefined) clearTimeout(this.timer);
    this.timer = undefined;
  }

  private set(next: FloatingDateState): void {
    if (next.text === this.state.text && next.visible === this.state.visible) return;
    this.state = next;
    this.onChange(next);
  }
}
