/* eslint-disable react-refresh/only-export-components -- the feature's one entry point */
// The conversation's settings panel ("聊天信息"), its page stack and section rows, the settings
// updater and the text editor page that feature modules push.

import type { ReactNode } from "react";
import type { ConversationContext } from "../chat";
import type { Channel } from "../im/model/channel";
import { ChannelSetting } from "./ChannelSetting";

export { registerChannelSettingRows } from "./rows/register_rows";
export { ChannelSetting } from "./ChannelSetting";
export { ChannelSettingManager, channelSettingManager } from "./channel_setting_manager";
export type { ChannelSettingRouteData } from "./channel_setting_vm";
export { InputEdit } from "./InputEdit";
export { inputEditPush } from "./input_edit_push";
export { ListItemButtonType } from "./list_item_types";
export { RoutePage } from "./route/RoutePage";
export { VnViewQueueHeader } from "./route/VnViewQueueHeader";
export type { RouteContext, RouteContextConfig } from "./route/route_page_model";
export { Sections } from "./Sections";
export * from "./ListItems";
export { showToast } from "../ui/toast";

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
