// The QR encoder (the `qrcode` package behind `qrPath`) is a chunk of its own, loaded at its
// first use: the sign-in screen starts loading it while it asks for its code, so that the
// window's first screen goes without it.

import type { qrPath } from "./qr_path";

export type QrEncoder = typeof qrPath;

let loading: Promise<QrEncoder> | undefined;
let loaded: QrEncoder | undefined;

/** The encoder, loaded once; a failed load is tried again at the next call. */
export function loadQrEncoder(): Promise<QrEncoder> {
  loading ??= import("./qr_path").then(
    (module) => (loaded = module.qrPath),
    (error: unknown) => {
      loading = undefined;
      throw error;
    },
  );
  return loading;
}

/** The encoder once it has loaded. */
export function loadedQrEncoder(): QrEncoder | undefined {
  return loaded;
}
