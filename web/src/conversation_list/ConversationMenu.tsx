// The row's right-click menu: pin, mute, close, clear, close and clear. Every item closes it;
// the next click or right-click anywhere closes it too.

import { useEffect, useLayoutEffect, useRef, useState } from "react";
import type { ConversationWrap } from "../data/conversation_wrap";
import type { Channel } from "../im/model/channel";
import { menuPosition, type MenuBox } from "./menu_position";
import { menuItems } from "./menu_items";
import type { RowActions } from "./row_actions";

export interface MenuTarget {
  wrap: ConversationWrap;
  x: number;
  y: number;
}

export function ConversationMenu({
  target,
  actions,
  onClearMessages,
  onClose,
}: {
  target: MenuTarget;
  actions: RowActions;
  onClearMessages(channel: Channel): void;
  onClose(): void;
}) {
  const ref = useRef<HTMLDivElement>(null);
  const [box, setBox] = useState<MenuBox>({ left: target.x, top: target.y });

  useLayoutEffect(() => {
    const el = ref.current;
    if (!el) return;
    setBox(
      menuPosition(
        target,
        { width: el.offsetWidth, height: el.offsetHeight },
        { width: window.innerWidth, height: window.innerHeight },
      ),
    );
  }, [target]);

  useEffect(() => {
    const close = (event: Event) => {
      if (ref.current?.contains(event.target as Node)) return;
      onClose();
    };
    // Armed after the opening click has passed.
    const onKey = (event: KeyboardEvent) => {
      if (event.key === "Escape") onClose();
    };
    const timer = setTimeout(() => {
      document.addEventListener("click", close);
      document.addEventListener("contextmenu", close);
    }, 0);
    document.addEventListener("keydown", onKey);
    return () => {
      clearTimeout(timer);
      document.removeEventListener("click", close);
      document.removeEventListener("contextmenu", close);
      document.removeEventListener("keydown", onKey);
    };
  }, [onClose]);

  return (
    <div
      ref={ref}
      role="menu"
      data-testid="conversation-menu"
      className="fixed z-50 min-w-[168px] rounded-lg border border-[var(--vn-border)] bg-[var(--vn-bg)] py-1 text-[13px] shadow-lg"
      style={{ left: box.left, top: box.top }}
      onContextMenu={(event) => event.preventDefault()}
    >
      {menuItems(target.wrap, actions, onClearMessages).map((item, i) =>
        item === "separator" ? (
          <div key={`sep-${i}`} role="separator" className="my-1 h-px bg-[var(--vn-border)]" />
        ) : (
          <button
            key={item.id}
            type="button"
            role="menuitem"
            data-testid={`conversation-menu-${item.id}`}
            className={`block w-full px-4 py-[7px] text-left outline-none hover:bg-[var(--vn-hover)] focus-visible:bg-[var(--vn-hover)] ${
              item.danger ? "text-[var(--vn-danger)]" : "text-[var(--vn-text)]"
            }`}
            onClick={() => {
              onClose();
              item.run();
            }}
          >
            {item.title}
          </button>
        ),
      )}
    </div>
  );
}
