// Where the row menu opens: at the click point, upwards when it would pass the window's bottom,
// pulled left when it would pass the right edge.

export interface MenuBox {
  left: number;
  top: number;
}

export function menuPosition(
  click: { x: number; y: number },
  menu: { width: number; height: number },
  window: { width: number; height: number },
): MenuBox {
  const top = click.y + menu.height > window.height ? click.y - menu.height : click.y;
  const left = click.x + menu.width > window.width ? window.width - menu.width - 4 : click.x;
  return { left, top };
}
