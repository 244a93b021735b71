// A button's hover text, drawn by the page instead of the window system, so that it goes away
// the moment the button is pressed and stays away while the popup the button opened is up (a
// native tooltip would stay over the menu or drawer the button just opened).

import { useEffect, useRef, useState, type ReactNode } from "react";

/** How long the pointer rests on the button before its text shows. */
export const TOOLTIP_DELAY_MS = 600;

const SIDES = {
  right: "left-full top-1/2 ml-2 -translate-y-1/2",
  bottom: "top-full right-0 mt-1.5",
} as const;

export function Tooltip({
  text,
  side = "bottom",
  popupOpen = false,
  className = "",
  children,
}: {
  text: string;
  side?: keyof typeof SIDES;
  /** The button's popup is open: no text over it. */
  popupOpen?: boolean;
  className?: string;
  children: ReactNode;
}) {
  const [shown, setShown] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  const hide = () => {
    clearTimeout(timer.current);
    timer.current = undefined;
    setShown(false);
  };
  useEffect(() => () => clearTimeout(timer.current), []);

  return (
    <span
      className={`relative inline-flex ${className}`}
      onMouseEnter={() => {
        if (popupOpen) return;
        clearTimeout(timer.current);
        timer.current = setTimeout(() => setShown(true), TOOLTIP_DELAY_MS);
      }}
      onMouseLeave={hide}
      onMouseDown={hide}
      onKeyDown={hide}
    >
      {children}
      {shown && !popupOpen && (
        <span
          role="tooltip"
          className={`pointer-events-none absolute z-50 rounded bg-[var(--vn-tooltip-bg,#303133)] px-2 py-1 text-[12px] whitespace-nowrap text-white shadow ${SIDES[side]}`}
        >
          {text}
        </span>
      )}
    </span>
  );
}
