// The message input as the screen hands it out. The input and its toolbar row are drawn only
// after the first rows, so a reply's mention, an "@TA" or a dropped picture can come before
// them: these wait, in order, and reach the input (the toolbar) as soon as it has mounted.

import type { DragFileCallback, MessageInputContext } from "./conversation_context";

export class InputDoor implements MessageInputContext {
  private input: MessageInputContext | undefined;
  private waiting: ((input: MessageInputContext) => void)[] = [];
  private dropTarget: DragFileCallback | undefined;
  /** The picture dropped before the toolbar that takes it was there (the latest drop wins). */
  private waitingDrop: File | undefined;

  /** The input once it has mounted. */
  get mounted(): MessageInputContext | undefined {
    return this.input;
  }

  /** The input has mounted: what waited for it runs, in the order it came. */
  attach(input: MessageInputContext): void {
    this.input = input;
    const waiting = this.waiting;
    this.waiting = [];
    for (const run of waiting) run(input);
  }

  /** The toolbar that takes dropped files (none once it unmounts). */
  setDropTarget(callback: DragFileCallback | undefined): void {
    this.dropTarget = callback;
    const file = this.waitingDrop;
    if (!callback || !file) return;
    this.waitingDrop = undefined;
    callback([file]);
  }

  drop(file: File): void {
    if (this.dropTarget) this.dropTarget([file]);
    else this.waitingDrop = file;
  }

  insertText(text: string): void {
    this.run((input) => input.insertText(text));
  }

  addMention(uid: string, name: string): void {
    this.run((input) => input.addMention(uid, name));
  }

  focus(): void {
    this.run((input) => input.focus());
  }

  /** The input's text; nothing before it has mounted. */
  text(): string {
    return this.input?.text() ?? "";
  }

  private run(action: (input: MessageInputContext) => void): void {
    if (this.input) action(this.input);
    else this.waiting.push(action);
  }
}
