// Minimise, maximise/restore and close at the top right of the main window (desktop program
// only: the page gives the window's controls there); closing the main window hides it to the tray.

import { Minus, Square, X } from "lucide-react";
import type { currentWindow } from "../native";

/** The main window's controls, as the native platform gives them. */
export type WindowControls = Pick<
  typeof currentWindow,
  "minimize" | "maximize" | "unmaximize" | "isMaximized" | "close"
>;

const look =
  "inline-flex h-8 w-10 items-center justify-center text-[var(--vn-text-secondary)] outline-none transition hover:bg-[var(--vn-hover)] hover:text-[var(--vn-text)] focus-visible:ring-2 focus-visible:ring-[var(--vn-theme)]";

export function WindowButtons({ controls: currentWindow }: { controls?: WindowControls }) {
  if (!currentWindow) return null;
  const toggle = async () => {
    if (await currentWindow.isMaximized()) await currentWindow.unmaximize();
    else await currentWindow.maximize();
  };
  return (
    <div className="absolute top-0 right-0 z-40 flex" data-testid="window-buttons">
      <button
        type="button"
        className={look}
        title="最小化"
        aria-label="最小化"
        onClick={() => void currentWindow.minimize()}
      >
        <Minus size={15} />
      </button>
      <button
        type="button"
        className={look}
        title="最大化/还原"
        aria-label="最大化/还原"
        onClick={() => void toggle().catch(() => {})}
      >
        <Square size={12} />
      </button>
      <button
        type="button"
        className={`${look} hover:!bg-[var(--vn-danger)] hover:!text-white`}
        title="关闭"
        aria-label="关闭"
        onClick={() => void currentWindow.close()}
      >
        <X size={16} />
      </button>
    </div>
  );
}
