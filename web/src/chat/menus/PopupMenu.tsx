// A fixed-position menu layer at a mouse position. A press outside closes it (armed after a
// 0 ms delay so the opening click does not); the browser's own menu is suppressed on it; an
// entry acts on mouse-down: the menu closes first, then the action runs.

import { useEffect, useLayoutEffect, useRef, useState } from "react";
import { createPortal } from "react-dom";
import { isDanger, type ContextMenuItem } from "./menu_item";
import { menuPosition } from "./placement";

export interface MenuAnchor {
  x: number;
  y: number;
}

export function PopupMenu({
  items,
  anchor,
  onClose,
  testId,
}: {
  items: ContextMenuItem[];
  anchor: MenuAnchor;
  onClose(): void;
  testId: string;
}) {
  const layer = useRef<HTMLDivElement>(null);
  const [place, setPlace] = useState<{ left: number; top: number } | undefined>();

  useLayoutEffect(() => {
    const el = layer.current;
    if (!el) return;
    const rect = el.getBoundingClientRect();
    setPlace(
      menuPosition(
        anchor,
        { width: rect.width, height: rect.height },
        { width: window.innerWidth, height: window.innerHeight },
      ),
    );
  }, [anchor, items.length]);

  useEffect(() => {
    const onDown = (event: MouseEvent) => {
      if (layer.current && event.target instanceof Node && layer.current.contains(event.target))
        return;
      onClose();
    };
    const timer = setTimeout(() => document.addEventListener("mousedown", onDown), 0);
    return () => {
      clearTimeout(timer);
      document.removeEventListener("mousedown", onDown);
    };
  }, [onClose]);

  return createPortal(
    <div
      ref={layer}
      role="menu"
      data-testid={testId}
      onContextMenu={(e) => e.preventDefault()}
      style={{
        position: "fixed",
        left: place?.left ?? anchor.x,
        top: place?.top ?? anchor.y,
        visibility: place ? "visible" : "hidden",
      }}
      className="z-50 min-w-[120px] rounded-lg border border-[var(--vn-border)] bg-[var(--vn-bg)] py-1 shadow-xl"
    >
      {items.map((item, i) => (
        <div
          key={`${i}-${item.title}`}
          role="menuitem"
          tabIndex={-1}
          onMouseDown={(e) => {
            e.preventDefault();
            e.stopPropagation();
            onClose();
            item.onClick();
          }}
          className={`flex h-8 cursor-default items-center px-4 text-sm transition select-none hover:bg-[var(--vn-hover)] ${
            isDanger(item) ? "text-[var(--vn-danger)]" : "text-[var(--vn-text)]"
          }`}
        >
          {item.title}
        </div>
      ))}
    </div>,
    document.body,
  );
}
