// The contacts screen's right-click menu: opened at the pointer, kept inside the window, closed
// by any click on the transparent layer under it.

import { useLayoutEffect, useRef, useState } from "react";
import { createPortal } from "react-dom";
import { contextMenuPosition, menuEntryLooks, type Point } from "./context_menu";

export interface ContextMenuEntry {
  title: string;
  onClick(): void;
}

export function ContactsContextMenu({
  at,
  entries,
  onClose,
}: {
  at: Point;
  entries: ContextMenuEntry[];
  onClose(): void;
}) {
  const menu = useRef<HTMLDivElement>(null);
  const [place, setPlace] = useState<Point | undefined>();
  useLayoutEffect(() => {
    const el = menu.current;
    if (!el) return;
    setPlace(
      contextMenuPosition(
        at,
        { width: el.offsetWidth, height: el.offsetHeight },
        { width: window.innerWidth, height: window.innerHeight },
      ),
    );
  }, [at]);
  const looks = menuEntryLooks(entries.map((e) => e.title));
  return createPortal(
    <div
      className="fixed inset-0 z-50"
      data-testid="contacts-context-layer"
      onClick={onClose}
      onContextMenu={(e) => {
        e.preventDefault();
        onClose();
      }}
    >
      <div
        ref={menu}
        role="menu"
        data-testid="contacts-context-menu"
        style={{
          left: place?.x ?? at.x,
          top: place?.y ?? at.y,
          visibility: place ? "visible" : "hidden",
        }}
        className="fixed min-w-[132px] rounded-lg border border-[var(--vn-border)] bg-[var(--vn-bg)] py-1 text-[13px] shadow-lg"
        onClick={(e) => e.stopPropagation()}
      >
        {entries.map((entry, i) => {
          const look = looks[i];
          return (
            <div key={entry.title}>
              {look?.dividerBefore && <div className="my-1 h-px bg-[var(--vn-border)]" />}
              <button
                type="button"
                role="menuitem"
                onClick={() => {
                  onClose();
                  entry.onClick();
                }}
                className={`flex w-full px-4 py-2 text-left outline-none hover:bg-[var(--vn-hover)] focus-visible:bg-[var(--vn-hover)] ${
                  look?.danger ? "text-[var(--vn-danger)]" : "text-[var(--vn-text)]"
                }`}
              >
                {entry.title}
              </button>
            </div>
          );
        })}
      </div>
    </div>,
    document.body,
  );
}
