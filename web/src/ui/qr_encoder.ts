// The QR encoder (the `qrcode` package behind `qrPath`) is a chunk of its own, loaded at its
// first use, so that a window's first screen goes without it. The login window, whose first
// screen is the code, brings it in its own chunk and provides it.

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

/** Makes `encoder` the loaded one, for a window whose code imports it already. */
export function provideQrEncoder(encoder: QrEncoder): void {
  loaded = encoder;
  loading = Promise.resolve(encoder);
}

/** The encoder once it has loaded. */
export function loadedQrEncoder(): QrEncoder | undefined {
  return loaded;
}
