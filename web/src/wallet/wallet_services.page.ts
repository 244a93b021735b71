// The wallet's services in the page: the payment calls through the native proxy, the signed-in
// user, the avatar cache, local storage for the unposted envelopes, the IM client's send
// acknowledgements and its sends under way, the user's store and the service's messages; and
// the watch that drops a
// kept envelope once any send of its card is taken.

import { RUZoz } from "../core/ruzoz";
import type { ChatManager } from "../im/chat/chat_manager";
import { REDAD } from "../im/client";
import { Channel } from "../im/model/channel";
import type { SendackPacket } from "../im/proto/packets";
import { CacheService } from "../services/cache/cache_service";
import { channelToConvId } from "../services/cache/conversions";
import { StorageService } from "../storage";
import type { SendAcks } from "./confirmed_post";
import { PullMode } from "../im/chat/sync_options";
import { dataLayer } from "../core/data_source_module";
import { EnvelopePostWatch } from "./envelope_post_watch";
import { cardPosted, SERVICE_PAGE_CHECKED, STORE_ROWS_CHECKED } from "./posted_card";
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
  postPending: ({ clientSeq, clientMsgNo }) =>
    REDAD.shared().chatManager.sendingQueues.get(clientSeq)?.clientMsgNo === clientMsgNo,
  cardPosted: (target, envelope) => {
    const channel = new Channel(target.channelId, target.channelType);
    const sources = {
      storedRows: (offset: number) =>
        CacheService.shared.getMessages(channelToConvId(channel), STORE_ROWS_CHECKED, offset),
      servicePage: (below: number) =>
        dataLayer().conversationProvider.syncGetMessages(channel, {
          startMessageSeq: below > 0 ? below - 1 : 0,
          limit: SERVICE_PAGE_CHECKED,
          pullMode: PullMode.Down,
        }),
    };
    return cardPosted(envelope, uid(), sources, services.unposted.paidAt(target, envelope.id));
  },
};

export function pageWalletServices(): WalletServices {
  return services;
}

/** Watches the IM client's messages and acknowledgements for the cards of kept envelopes. */
export function watchEnvelopePosts(
  chat: Pick<ChatManager, "addMessageListener" | "addMessageStatusListener">,
): void {
  const watch = new EnvelopePostWatch(services.unposted, uid);
  chat.addMessageListener((message) => watch.onMessage(message));
  chat.addMessageStatusListener((ack) =>
    watch.onAck({ clientSeq: ack.clientSeq, reasonCode: ack.reasonCode }),
  );
}
