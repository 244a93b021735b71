// The window's close requests as the page takes them. While at least one handler is registered
// the page holds its window's closes: the program hands each close request to the page as
// `varnik://close-requested`, every handler runs to its end, and then the close goes on.

import type { NativeEvent, Unlisten, WindowOp } from "./bridge";

export const CLOSE_REQUESTED_EVENT = "varnik://close-requested";

/** Work to finish before the window closes; the close waits for it (keep it short). */
export type CloseHandler = () => unknown;

interface ClosePorts {
  listen(event: string, cb: (event: NativeEvent) => void): Unlisten;
  windowOp(op: WindowOp, args?: unknown): Promise<unknown>;
}

const ignore = () => {};

/** The page's registry of close handlers over the window's operations. */
export function closeRequests(ports: ClosePorts): (handler: CloseHandler) => Unlisten {
  const handlers = new Set<() => Promise<unknown>>();
  let unlisten: Unlisten | undefined;

  const onRequest = async () => {
    await Promise.allSettled([...handlers].map((run) => run()));
    await ports.windowOp("finish_close").catch(ignore);
  };

  return (handler) => {
    const entry = async () => handler();
    handlers.add(entry);
    if (!unlisten) {
      unlisten = ports.listen(CLOSE_REQUESTED_EVENT, () => void onRequest());
      ports.windowOp("hold_close", { hold: true }).catch(ignore);
    }
    return () => {
      if (!handlers.delete(entry) || handlers.size > 0) return;
      unlisten?.();
      unlisten = undefined;
      ports.windowOp("hold_close", { hold: false }).catch(ignore);
    };
  };
}
