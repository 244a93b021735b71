// The panel's port over the page's IM client and application core.

import { RUZoz } from "../core/ruzoz";
import { EndpointCategory } from "../core/endpoint_manager";
import type { Section } from "../core/section_manager";
import { REDAD } from "../im/client";
import type { ChannelInfo } from "../im/managers/channel_info";
import type { Channel } from "../im/model/channel";
import type { ChannelSettingPort } from "./channel_setting_vm";

export function imChannelSettingPort(): ChannelSettingPort {
  const channels = () => REDAD.shared().channelManager;
  return {
    channelInfo: (channel) => channels().getChannelInfo(channel),
    fetchChannelInfo: (channel) => channels().fetchChannelInfo(channel),
    subscribers: (channel) => channels().getSubscribes(channel),
    syncSubscribers: (channel) => channels().syncSubscribes(channel),
    onChannelInfo: (listener) => {
      const relay = (info: ChannelInfo) => listener(info);
      channels().addListener(relay);
      return () => channels().removeListener(relay);
    },
    onSubscribersChanged: (listener) => {
      const relay = (channel: Channel) => listener(channel);
      channels().addSubscriberChangeListener(relay);
      return () => channels().removeSubscriberChangeListener(relay);
    },
    loginUID: () => RUZoz.loginInfo.uid ?? "",
    avatarUser: (uid) => RUZoz.shared.avatarUser(uid),
    sections: (page) =>
      RUZoz.endpointManager.invokes<Section>(EndpointCategory.channelSetting, page),
  };
}
