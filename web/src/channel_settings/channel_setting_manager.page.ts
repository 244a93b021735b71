// The page's one settings updater, over the REST client, the IM client's channel cache and the
// data layer's store of channel information.

import { RUZoz } from "../core/ruzoz";
import { REDAD } from "../im/client";
import { showToast } from "../ui/toast";
import { ChannelSettingManager } from "./channel_setting_manager";

export const channelSettingManager = new ChannelSettingManager({
  put: (path, body) => RUZoz.apiClient.put(path, body),
  channelInfo: (channel) => REDAD.shared().channelManager.getChannelInfo(channel),
  notifyChannelInfo: (info) => REDAD.shared().channelManager.notifyListeners(info),
  keepChannelInfo: (info) => RUZoz.dataLayer?.callbacks.keepChannelInfo(info),
  holdSwitch: (channel, change) =>
    RUZoz.dataLayer?.callbacks.holdSwitch(channel, change) ?? (() => {}),
  toastError: (text) => showToast("error", text),
});
