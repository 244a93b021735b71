// The wallet's services in the page: the payment calls through the native proxy, the signed-in
// user and the avatar cache.

import { RUZoz } from "../core/ruzoz";
import { walletApi } from "./wallet_api";
import type { WalletServices } from "./wallet_services";

let services: WalletServices | undefined;

export function pageWalletServices(): WalletServices {
  services ??= {
    api: walletApi,
    uid: () => RUZoz.loginInfo.uid ?? "",
    avatarURL: (uid) => RUZoz.shared.avatarUser(uid),
  };
  return services;
}
