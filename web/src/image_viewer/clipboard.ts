// Copying a picture to the system clipboard: the native command in the program; else the
// picture fetched and written under its own type; else drawn onto a canvas and written as PNG.
// Each way that fails hands over to the next; the user sees one success or failure toast.

import type { ToastKind } from "../ui/toast";

export const COPIED = "图片已复制到剪贴板";
export const COPY_FAILED = "复制图片失败，请重试";
export const CLIPBOARD_UNSUPPORTED = "当前环境不支持剪贴板操作";
export const IMAGE_LOAD_FAILED = "加载图片失败";
export const NO_CANVAS_CONTEXT = "无法创建Canvas上下文";
export const IMAGE_PROCESS_FAILED = "处理图片失败";

/** What the routine may use; each absent way is skipped. */
export interface ClipboardEnv {
  /** The native `copy_image_to_clipboard`, in the program only. */
  nativeCopy?: (url: string) => Promise<unknown>;
  fetch?: (url: string) => Promise<{ ok: boolean; status: number; blob(): Promise<Blob> }>;
  /** Writes items to the clipboard; absent when the clipboard cannot take items. */
  writeItems?: (items: Record<string, Blob>) => Promise<void>;
  /** Loads the picture anonymously (cross-origin) and draws it at natural size as PNG. */
  drawAsPng?: (url: string) => Promise<Blob>;
  toast(kind: ToastKind, text: string): void;
  log?: (text: string, error: unknown) => void;
}

/** A failure of the canvas way with the text the user is shown. */
export class CanvasCopyError extends Error {}

async function viaFetch(env: ClipboardEnv, src: string): Promise<void> {
  if (!env.fetch || !env.writeItems) throw new Error(CLIPBOARD_UNSUPPORTED);
  const response = await env.fetch(src);
  if (!response.ok) throw new Error(`图片获取失败: ${response.status}`);
  const blob = await response.blob();
  await env.writeItems({ [blob.type || "image/png"]: blob });
}

async function viaCanvas(env: ClipboardEnv, src: string): Promise<void> {
  if (!env.writeItems || !env.drawAsPng) throw new CanvasCopyError(CLIPBOARD_UNSUPPORTED);
  const png = await env.drawAsPng(src);
  try {
    await env.writeItems({ "image/png": png });
  } catch {
    throw new CanvasCopyError(COPY_FAILED);
  }
}

/** Resolves once copied; rejects (after the toasts) when every way failed. */
export async function copyImageToClipboard(src: string, env: ClipboardEnv): Promise<void> {
  const log = env.log ?? (() => {});
  if (env.nativeCopy) {
    try {
      await env.nativeCopy(src);
      env.toast("success", COPIED);
      return;
    } catch (error) {
      log("native copy failed", error);
    }
  }
  try {
    await viaFetch(env, src);
    env.toast("success", COPIED);
    return;
  } catch (error) {
    log("fetch copy failed", error);
  }
  try {
    await viaCanvas(env, src);
    env.toast("success", COPIED);
  } catch (error) {
    const text = error instanceof CanvasCopyError ? error.message : IMAGE_PROCESS_FAILED;
    if (text !== COPY_FAILED) env.toast("error", text);
    env.toast("error", COPY_FAILED);
    throw new Error(COPY_FAILED, { cause: error });
  }
}

/** Loads `src` into an image element and draws it onto a canvas of its natural size. */
export function drawImageAsPng(src: string): Promise<Blob> {
  return new Promise((resolve, reject) => {
    const image = new Image();
    image.crossOrigin = "anonymous";
    image.onerror = () => reject(new CanvasCopyError(IMAGE_LOAD_FAILED));
    image.onload = () => {
      const canvas = document.createElement("canvas");
      canvas.width = image.naturalWidth;
      canvas.height = image.naturalHeight;
      const context = canvas.getContext("2d");
      if (!context) {
        reject(new CanvasCopyError(NO_CANVAS_CONTEXT));
        return;
      }
      try {
        context.drawImage(image, 0, 0);
        canvas.toBlob(
          (blob) => (blob ? resolve(blob) : reject(new CanvasCopyError(IMAGE_PROCESS_FAILED))),
          "image/png",
        );
      } catch {
        reject(new CanvasCopyError(IMAGE_PROCESS_FAILED));
      }
    };
    image.src = src;
  });
}
