// Window-drag regions: a press with the main button on the region itself (not on a control
// inside it) moves the window in the desktop program.

import type { MouseEvent } from "react";
import { currentWindow, hasNativeBridge } from "../native";

const CONTROLS = "button, a, input, textarea, select, [role=button], [data-no-drag]";

export function startWindowDrag(event: MouseEvent): void {
  if (event.button !== 0 || !hasNativeBridge()) return;
  if ((event.target as Element).closest(CONTROLS)) return;
  currentWindow.startDragging().catch(() => {});
}
