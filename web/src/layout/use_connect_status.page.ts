// The IM link's status as a component reads it.

import { useSyncExternalStore } from "react";
import { RUZoz } from "../core/ruzoz";
import type { ConnectStatus } from "../core/im_link";

export function useConnectStatus(): ConnectStatus {
  return useSyncExternalStore(
    (changed) => RUZoz.im.onStatus(changed),
    () => RUZoz.im.status(),
  );
}
