// The contacts screen's right-click menu: where it opens and how its entries look.

export interface Point {
  x: number;
  y: number;
}

export interface Size {
  width: number;
  height: number;
}

/**
 * Left of the pointer when the room to its right is not more than the menu's width, else 5
 * pixels right of it; upwards from the pointer when the room below is not more than its height.
 */
export function contextMenuPosition(pointer: Point, menu: Size, view: Size): Point {
  const x = view.width - pointer.x <= menu.width ? pointer.x - menu.width : pointer.x + 5;
  const y = view.height - pointer.y <= menu.height ? pointer.y - menu.height : pointer.y;
  return { x, y };
}

const DANGEROUS = new Set(["删除", "清空聊天记录", "关闭窗口并清空聊天记录"]);

export interface MenuEntryLook {
  title: string;
  danger: boolean;
  /** A divider stands before a dangerous entry that follows a harmless one. */
  dividerBefore: boolean;
}

export function menuEntryLooks(titles: readonly string[]): MenuEntryLook[] {
  return titles.map((title, i) => {
    const danger = DANGEROUS.has(title);
    const previous = i > 0 ? titles[i - 1] : undefined;
    return {
      title,
      danger,
      dividerBefore: danger && previous !== undefined && !DANGEROUS.has(previous),
    };
  });
}
