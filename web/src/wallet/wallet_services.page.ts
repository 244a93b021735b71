// The wallet's services in the page: the payment calls through the native proxy, the signed-in
// user, the avatar cache, local storage for the unposted envelopes and the IM client's send
// acknowledgements.

import { RUZoz } from "../core/ruzoz";
import { REDAD } from "../im/client";
import type { SendackPacket } from "../im/proto/packets";
import { StorageService } from "../storage";
import type { SendAcks } from "./confirmed_post";
import { UnpostedEnvelopes } from "./unposted_envelopes";
import { walletApi } from "./wallet_api";
import type { WalletServices } from "./wallet_services";

const uid = () => RUZoz.loginInfo.uid ?? "";

const sendAcks: SendAcks = (listener) => {
  const chat = REDAD.shared().chatManager;
  const on = (ack: SendackPacket) =>
    listener({ clientSeq: ack.clientSeq, reasonCode: ack.reasonCode });
  chat.addMessageStatusListener(on);
  return () => chat.removeMessageStatusListener(on);
};

const services: WalletServices = {
  api: walletApi,
  uid,
  avatarURL: (uid) => RUZoz.shared.avatarUser(uid),
  unposted: new UnpostedEnvelopes(StorageService.shared, uid),
  sendAcks,
};

export function pageWalletServices(): WalletServices {
  return services;
}
