/* eslint-disable react-refresh/only-export-components -- the feature's one entry point */
// The conversation's settings panel ("聊天信息"), its rows and the settings updater. The page
// stack, the rows' looks and the text editor page are in ui/ (route/, list_items/).

import type { ReactNode } from "react";
import type { ConversationContext } from "../chat";
import type { Channel } from "../im/model/channel";
import { ChannelSetting } from "./ChannelSetting";

export { registerChannelSettingRows } from "./rows/register_rows.page";
export { ChannelSetting } from "./ChannelSetting";
export { ChannelSettingManager } from "./channel_setting_manager";
export { channelSettingManager } from "./channel_setting_manager.page";
export type { ChannelSettingRouteData } from "./channel_setting_vm";

export interface ChannelSettingsPanelProps {
  channel: Channel;
  onClose(): void;
  /** The open conversation the panel belongs to. */
  conversationContext?: ConversationContext;
}

export function ChannelSettingsPanel(props: ChannelSettingsPanelProps): ReactNode {
  return (
    <ChannelSetting
      key={props.channel.getChannelKey()}
      channel={props.channel}
      conversationContext={props.conversationContext}
      onClose={props.onClose}
    />
  );
}
