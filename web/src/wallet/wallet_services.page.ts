// The wallet's services in the page: the payment calls through the native proxy, the signed-in
// user and the avatar cache.

import { RUZoz } from "../core/ruzoz";
import { walletApi } from "./wallet_api";
import type { WalletServices } from "./wallet_services";

const services: WalletServices = {
  api: walletApi,
  uid: () => RUZoz.loginInfo.uid ?? "",
  avatarURL: (uid) => RUZoz.shared.avatarUser(uid),
};

export function pageWalletServices(): WalletServices {
  return services;
}
