// The list's scrolling as the conversation screen hands it to the view-model: to a row, to the
// bottom, and whether the list is at its bottom; without the screen's scroller, the page's
// elements by id.

export type ScrollAlign = "center" | "start";

export class ScrollHooks {
  toKey: ((clientMsgNo: string, align: ScrollAlign) => boolean) | undefined;
  toBottom: (() => void) | undefined;
  atBottom: (() => boolean) | undefined;

  constructor(private readonly containerId: string) {}

  /** Whether the row was found and scrolled to. */
  scrollToKey(clientMsgNo: string, align: ScrollAlign): boolean {
    return this.toKey?.(clientMsgNo, align) ?? false;
  }

  /** The row to the centre. */
  scrollToMessage(clientMsgNo: string): void {
    if (this.scrollToKey(clientMsgNo, "center")) return;
    globalThis.document?.getElementById(clientMsgNo)?.scrollIntoView({ block: "center" });
  }

  scrollToBottom(): void {
    if (this.toBottom) {
      this.toBottom();
      return;
    }
    const viewport = globalThis.document?.getElementById(this.containerId);
    if (viewport) viewport.scrollTop = viewport.scrollHeight;
  }

  /** True without a scroller to ask. */
  isAtBottom(): boolean {
    return this.atBottom?.() ?? true;
  }
}
