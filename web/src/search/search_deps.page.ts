// What the search needs of the page: the REST client, the IM client's content registry and
// channel cache, and the toasts.

import { RUZoz } from "../core/ruzoz";
import { requestChannelInfo } from "../data/channel_info_queue";
import { REDAD } from "../im/client";
import type { ChannelInfo } from "../im/managers/channel_info";
import { UnknownContent } from "../im/model/contents/unknown";
import { showToast } from "../ui/toast";
import type { SearchDeps } from "./search_vm";

export function useSearchDeps(): SearchDeps {
  return {
    post: (path, body) => RUZoz.apiClient.post(path, body),
    decode: (payload) => {
      const client = REDAD.shared();
      const content = client.getMessageContent(Number(payload.type) || 0);
      content.decodeObject(payload);
      return content instanceof UnknownContent ? undefined : content;
    },
    toast: (title) => showToast("error", title),
    channelInfo: (channel) => REDAD.shared().channelManager.getChannelInfo(channel),
    requestChannelInfo: (channel) => requestChannelInfo(channel),
    onChannelInfo: (listener) => {
      const manager = REDAD.shared().channelManager;
      const relay = (info: ChannelInfo) => listener(info);
      manager.addListener(relay);
      return () => manager.removeListener(relay);
    },
    setTimeout: (fn, ms) => setTimeout(fn, ms),
    clearTimeout: (handle) => clearTimeout(handle as ReturnType<typeof setTimeout>),
  };
}
