// The page shell shown before the application renders: the loading element with its cycling
// dots, and the red error blocks that replace its content while it still exists. Every text
// in those blocks is written as text, never as markup.

export const LOADING_ID = "initial-loading";
const DOTS_ID = "loading-dots";
const DOT_FRAMES = [".", "..", "..."] as const;

function loadingElement(doc: Document): HTMLElement | null {
  return doc.getElementById(LOADING_ID);
}

/**
 * Cycles the dots every 500 ms until they are gone (the page shown, or an error in their place);
 * returns the function that stops it earlier.
 */
export function startLoadingDots(doc: Document = document): () => void {
  let frame = 0;
  const timer = setInterval(() => {
    const dots = doc.getElementById(DOTS_ID);
    if (!dots) {
      clearInterval(timer);
      return;
    }
    frame = (frame + 1) % DOT_FRAMES.length;
    dots.textContent = DOT_FRAMES[frame] ?? ".";
  }, 500);
  return () => clearInterval(timer);
}

/** Replaces the loading element's content by a red preformatted block; false once it is gone. */
export function showShellError(text: string, doc: Document = document): boolean {
  const loading = loadingElement(doc);
  if (!loading) return false;
  const block = doc.createElement("pre");
  block.style.cssText =
    "color:#d32f2f;white-space:pre-wrap;word-break:break-word;margin:16px;font:12px/1.5 monospace;text-align:left;max-width:100%;overflow:auto";
  block.textContent = text;
  loading.replaceChildren(block);
  return true;
}

function withStack(text: string, stack: unknown): string {
  return typeof stack === "string" && stack ? `${text}\n\n${stack}` : text;
}

export function uncaughtErrorText(event: {
  message?: string;
  filename?: string;
  lineno?: number;
  colno?: number;
  error?: unknown;
}): string {
  const head = `ERROR: ${event.message ?? ""}\n${event.filename ?? ""}:${event.lineno ?? ""}:${event.colno ?? ""}`;
  const stack = (event.error as { stack?: unknown } | null | undefined)?.stack;
  return withStack(head, stack);
}

function fieldText(reason: unknown, key: "message" | "msg"): string | undefined {
  if (typeof reason !== "object" || reason === null) return undefined;
  const value = (reason as Record<string, unknown>)[key];
  return value === undefined || value === null || value === "" ? undefined : String(value);
}

export function unhandledRejectionText(reason: unknown): string {
  const message = fieldText(reason, "message") ?? fieldText(reason, "msg") ?? String(reason);
  const stack = (reason as { stack?: unknown } | null | undefined)?.stack;
  return withStack(`UNHANDLED PROMISE: ${message}`, stack);
}

export function startupErrorText(error: unknown): string {
  const message = error instanceof Error ? error.message : String(error);
  const stack = (error as { stack?: unknown } | null | undefined)?.stack;
  return withStack(`STARTUP ERROR: ${message}`, stack);
}

/** Shows uncaught errors and unhandled rejections in the loading element. */
export function installShellErrorHandlers(win: Window = window): void {
  win.addEventListener("error", (event) => {
    showShellError(uncaughtErrorText(event), win.document);
  });
  win.addEventListener("unhandledrejection", (event) => {
    showShellError(unhandledRejectionText(event.reason), win.document);
  });
}

/** Fades the loading element out and removes it 300 ms later. */
export function fadeOutLoading(doc: Document = document): void {
  const loading = loadingElement(doc);
  if (!loading) return;
  loading.style.transition = "opacity 0.3s";
  loading.style.opacity = "0";
  setTimeout(() => loading.remove(), 300);
}

/** The views of the other window roles remove the loading element when they mount. */
export function removeLoading(doc: Document = document): void {
  loadingElement(doc)?.remove();
}
