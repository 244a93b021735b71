// The page's IM client as the application core uses it.

import type { ImLink } from "../core/im_link";
import { REDAD } from "../im/client";
import { Channel } from "../im/model/channel";

export function clientImLink(client: () => REDAD = () => REDAD.shared()): ImLink {
  return {
    connect(uid, token) {
      const im = client();
      im.config.uid = uid;
      im.config.token = token;
      im.connect();
    },
    disconnect: () => client().disconnect(),
    setAddressSource(source) {
      client().config.provider.connectAddrCallback = (continuation) =>
        source().then((addr) => {
          if (addr) continuation(addr);
        });
    },
    status: () => client().connectManager.status,
    onStatus(listener) {
      const manager = client().connectManager;
      const forward = (status: Parameters<typeof listener>[0], reasonCode: number) =>
        listener(status, reasonCode);
      manager.addConnectStatusListener(forward);
      return () => manager.removeConnectStatusListener(forward);
    },
    setDeviceId(id) {
      // Client message numbers carry the device record's number.
      const n = Number(id);
      if (/^\d+$/.test(id) && Number.isSafeInteger(n)) client().config.clientMsgDeviceId = n;
    },
    conversation(channel) {
      const found = client().conversationManager.findConversation(
        new Channel(channel.channelID, channel.channelType),
      );
      if (!found) return undefined;
      return { unread: found.unread, lastMessageSeq: found.lastMessage?.messageSeq };
    },
    channelLogo(channel) {
      const info = client().channelManager.getChannelInfo(
        new Channel(channel.channelID, channel.channelType),
      );
      return info?.logo || undefined;
    },
  };
}
