// Multi-select over the window: a message checked or unchecked is replaced by a copy so its
// row redraws; the checked messages in the order shown.

import { copyWrap, type ChatWrap } from "./chat_wrap";
import type { MessageWindow } from "./message_window";

export function setChecked<W extends ChatWrap>(
  window: MessageWindow<W>,
  wrap: W,
  checked: boolean,
): void {
  const copy = copyWrap(wrap);
  copy.checked = checked;
  window.replace(wrap, copy);
}

export function checkedOf<W extends ChatWrap>(window: MessageWindow<W>): W[] {
  return window.shown.filter((w) => w.checked);
}

export function uncheckAll<W extends ChatWrap>(window: MessageWindow<W>): void {
  for (const wrap of checkedOf(window)) setChecked(window, wrap, false);
}
