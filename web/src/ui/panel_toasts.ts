// Where the settings panel, the image viewer and the send preview show their toasts. Outside a
// component they have no toast manager of their own, so the host mounted at the application's
// root installs the sink; until then (and in tests that install none) toasts go to the console.

import { consoleLogger } from "../lib/log";

export type ToastKind = "success" | "error" | "warning";
export type ToastSink = (kind: ToastKind, text: string) => void;

const log = consoleLogger("【Toast】");
const consoleSink: ToastSink = (kind, text) =>
  kind === "error" ? log.error(text) : log.info(text);

let sink: ToastSink = consoleSink;

/** Installs the sink (undefined puts the console back); gives the removal. */
export function setToastSink(next: ToastSink | undefined): () => void {
  sink = next ?? consoleSink;
  return () => {
    if (sink === next) sink = consoleSink;
  };
}

export function showToast(kind: ToastKind, text: string): void {
  sink(kind, text);
}

/** The service's message of a REST rejection (`msg`), else its own text, else `fallback`. */
export function errorMessage(error: unknown, fallback = ""): string {
  if (typeof error === "string" && error) return error;
  if (typeof error === "object" && error !== null) {
    const msg = (error as { msg?: unknown }).msg;
    if (typeof msg === "string" && msg) return msg;
    const message = (error as { message?: unknown }).message;
    if (typeof message === "string" && message && !fallback) return message;
  }
  return fallback;
}
