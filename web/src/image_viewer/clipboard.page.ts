// The clipboard routine over this page: the native command in the program, the page's fetch,
// clipboard and canvas, and the panels' toasts.

import { showToast } from "../ui/toast";
import { consoleLogger } from "../lib/log";
import { hasNativeBridge, invoke } from "../native";
import { copyImageToClipboard as copyWith, drawImageAsPng, type ClipboardEnv } from "./clipboard";

const log = consoleLogger("【Clipboard】");

export function pageClipboardEnv(): ClipboardEnv {
  const clipboard = typeof navigator === "undefined" ? undefined : navigator.clipboard;
  const canWriteItems =
    typeof ClipboardItem !== "undefined" && typeof clipboard?.write === "function";
  return {
    nativeCopy: hasNativeBridge() ? (url) => invoke("copy_image_to_clipboard", { url }) : undefined,
    fetch: typeof fetch === "function" ? (url) => fetch(url) : undefined,
    writeItems: canWriteItems ? (items) => clipboard.write([new ClipboardItem(items)]) : undefined,
    drawAsPng: typeof document === "undefined" ? undefined : drawImageAsPng,
    toast: showToast,
    log: (text, error) => log.warn(text, error),
  };
}

/**
 * Copies the picture at `src` (an http(s) address, a local file path or a data URL); shows
 * "图片已复制到剪贴板", or the failure, itself; rejects when every way failed.
 */
export function copyImageToClipboard(src: string): Promise<void> {
  return copyWith(src, pageClipboardEnv());
}
