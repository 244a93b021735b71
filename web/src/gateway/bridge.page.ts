// The page's gateway bridge over the page's own services: the program's bridge, the sign-in
// record, the REST client and the IM client singleton.

import { RUZoz } from "../core/ruzoz";
import { clientPort } from "../im/page_port";
import { consoleLogger } from "../lib/log";
import { hasNativeBridge, invoke, listen } from "../native";
import { GatewayBridge, startBridgeOnce, type BridgeDeps, type SignedInUser } from "./bridge";
import { loadImageDimensions } from "./image_send";

function signedIn(): SignedInUser | undefined {
  const info = RUZoz.loginInfo;
  if (!info.isLogined()) return undefined;
  return { uid: info.uid ?? "", name: info.name ?? "", appId: info.appID, token: info.token ?? "" };
}

const pageDeps: BridgeDeps = {
  native: { invoke: (cmd, args) => invoke(cmd, args), listen },
  signedIn,
  addOnLogin: (hook) => RUZoz.endpoints.addOnLogin(hook),
  apiBase: () => RUZoz.apiClient.baseURL(),
  restGet: (path) => RUZoz.apiClient.get(path),
  im: clientPort(),
  loadImageDimensions,
  log: consoleLogger("【GatewayBridge】"),
};

/** Starts the page's bridge: once per page (the window keeps the mark), and only inside the
 * desktop program. */
export function initGatewayBridge(): void {
  if (!hasNativeBridge()) return;
  startBridgeOnce(window, () => new GatewayBridge(pageDeps));
}
