// The panel's port over the page's IM client and application core.

import { RUZoz } from "../core/ruzoz";
import { EndpointCategory } from "../core/endpoint_manager";
import type { Section } from "../core/section_manager";
import { clientPort } from "../im/page_port";
import type { ChannelSettingPort } from "./channel_setting_vm";

export function imChannelSettingPort(): ChannelSettingPort {
  const im = clientPort();
  return {
    // the signed-in record: set at sign-in, before the IM client is configured
    im: { ...im, loginUID: () => RUZoz.loginInfo.uid ?? "" },
    avatarUser: (uid) => RUZoz.shared.avatarUser(uid),
    sections: (page) =>
      RUZoz.endpointManager.invokes<Section>(EndpointCategory.channelSetting, page),
  };
}
