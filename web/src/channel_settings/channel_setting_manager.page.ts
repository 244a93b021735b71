// The page's one settings updater, over the REST client and the IM client's channel cache.

import { RUZoz } from "../core/ruzoz";
import { REDAD } from "../im/client";
import { showToast } from "../ui/toast";
import { ChannelSettingManager } from "./channel_setting_manager";

export const channelSettingManager = new ChannelSettingManager({
  put: (path, body) => RUZoz.apiClient.put(path, body),
  channelInfo: (channel) => REDAD.shared().channelManager.getChannelInfo(channel),
  notifyChannelInfo: (info) => REDAD.shared().channelManager.notifyListeners(info),
  toastError: (text) => showToast("error", text),
});
