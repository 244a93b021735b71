// Where a pop-up menu goes: below and to the right of the mouse; above it when it would pass
// the window's bottom; pulled left to 4 px inside the right edge when it would pass that.

export interface Size {
  width: number;
  height: number;
}

export function menuPosition(
  anchor: { x: number; y: number },
  menu: Size,
  viewport: Size,
): { left: number; top: number } {
  let top = anchor.y;
  let left = anchor.x;
  if (top + menu.height > viewport.height) top = anchor.y - menu.height;
  if (left + menu.width > viewport.width) left = viewport.width - menu.width - 4;
  return { left: Math.max(0, left), top: Math.max(0, top) };
}
