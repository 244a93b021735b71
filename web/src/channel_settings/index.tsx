// The conversation's settings panel ("聊天信息").

import type { ReactNode } from "react";
import type { Channel } from "../im/model/channel";

export interface ChannelSettingsPanelProps {
  channel: Channel;
  onClose(): void;
}

export function ChannelSettingsPanel(_props: ChannelSettingsPanelProps): ReactNode {
  return null;
}

/** Registers the conversation settings rows every window has (the base module calls it once). */
export function registerChannelSettingRows(): void {}
