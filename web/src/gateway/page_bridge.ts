// The page's gateway bridge over the page's own services: the program's bridge, the sign-in
// record, the REST client and the IM client singleton.

import { RUZoz } from "../core/ruzoz";
import { clientPort } from "../im/page_port";
import type { Channel } from "../im/model/channel";
import type { Message } from "../im/model/message";
import { consoleLogger } from "../lib/log";
import { hasNativeBridge, invoke, listen } from "../native";
import { GatewayBridge, startBridgeOnce, type BridgeDeps, type SignedInUser } from "./bridge";
import { loadImageDimensions } from "./image_send";
import { buildMessagePayload as payloadOf } from "./message_payload";
import type {
  FrontendSendResponse,
  GroupInfo,
  MessagePayload,
  SendImageRequest,
  TopGroupInfo,
} from "./records";

function signedIn(): SignedInUser | undefined {
  const info = RUZoz.loginInfo;
  if (!info.isLogined()) return undefined;
  return { uid: info.uid ?? "", name: info.name ?? "", appId: info.appID, token: info.token ?? "" };
}

const channelInfo = (channel: Channel) => clientPort().getChannelInfo(channel);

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

let pageBridge: GatewayBridge | undefined;

function bridge(): GatewayBridge {
  pageBridge ??= new GatewayBridge(pageDeps);
  return pageBridge;
}

/** Starts the page's bridge: once per page, and only inside the desktop program. */
export function initGatewayBridge(): void {
  if (!hasNativeBridge()) return;
  startBridgeOnce(window, bridge);
}

export function getGroupConversations(): GroupInfo[] {
  return bridge().getGroupConversations();
}

export function getTopGroup(): TopGroupInfo | null {
  return bridge().getTopGroup();
}

export function sendImageToGroup(request: SendImageRequest): Promise<FrontendSendResponse> {
  return bridge().sendImageToGroup(request);
}

export function buildMessagePayload(message: Message): MessagePayload {
  return payloadOf(message, signedIn()?.uid ?? "", channelInfo);
}
