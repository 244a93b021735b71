// The page of the notify window: a stack of the newest cards on a transparent background.
// After every change of the list, before the window repaints, the window is hidden when the
// list is empty, else sized to the content.

import { useEffect, useLayoutEffect, useRef, useState } from "react";
import { removeLoading } from "../../../core/page_shell";
import { followTheme } from "../../follow_theme";
import { CardStack, type Card } from "./card_stack";
import { hostNative, windowHeightOf, type HostNative } from "./host_native.page";
import { NotificationCard } from "./NotificationCard";

/** The page sits on the desktop: no background, margin or scroll bars of its own. */
function makePageTransparent(doc: Document): void {
  doc.documentElement.style.background = "transparent";
  doc.body.style.background = "transparent";
  doc.body.style.margin = "0";
  doc.body.style.overflow = "hidden";
  removeLoading(doc);
}

export function NotificationHost({ native = hostNative }: { native?: HostNative }) {
  const [cards, setCards] = useState<readonly Card[]>([]);
  const [stack] = useState(() => new CardStack(setCards));
  const content = useRef<HTMLDivElement>(null);

  useEffect(() => {
    makePageTransparent(document);
    return followTheme(document);
  }, []);

  useEffect(() => {
    const unlisten = native.onNotification((payload) => stack.add(payload));
    return () => {
      unlisten();
      stack.dispose();
    };
  }, [native, stack]);

  useLayoutEffect(() => {
    if (cards.length === 0) {
      native.hide();
      return;
    }
    const height = content.current?.getBoundingClientRect().height ?? 0;
    native.resize(windowHeightOf(height));
  }, [cards, native]);

  return (
    <div ref={content} data-window="notify" className="flex flex-col gap-2 p-2">
      {cards.length > 1 && (
        <div className="flex justify-end">
          <button
            type="button"
            onClick={() => stack.clear()}
            className="rounded-full border border-[var(--vn-border)] bg-[var(--vn-bg)] px-3 py-0.5 text-xs leading-5 text-[var(--vn-text-secondary)] shadow-sm transition-colors hover:bg-[var(--vn-bg-secondary)] hover:text-[var(--vn-text)]"
          >
            隐藏全部
          </button>
        </div>
      )}
      {cards.map((card) => (
        <NotificationCard
          key={card.key}
          payload={card.payload}
          onOpen={() => {
            native.open(card.payload.channelId, card.payload.channelType);
            stack.remove(card.key);
          }}
          onClose={() => stack.remove(card.key)}
          onPointerEnter={() => stack.pointerEnter(card.key)}
          onPointerLeave={() => stack.pointerLeave(card.key)}
        />
      ))}
    </div>
  );
}
