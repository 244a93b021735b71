// One entry of a pop-up menu as the message-context-menu providers give it.

export interface ContextMenuItem {
  title: string;
  onClick(): void;
}

/** The entry titled "删除" is drawn in red. */
export function isDanger(item: ContextMenuItem): boolean {
  return item.title === "删除";
}
