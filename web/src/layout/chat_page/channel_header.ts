// What the conversation page's header says of its channel.

import type { ChannelInfo } from "../../im/managers/channel_info";
import type { Channel } from "../../im/model/channel";

export function headerTitle(channel: Channel, info: ChannelInfo | undefined): string {
  const name = info?.orgData.displayName;
  if (typeof name === "string" && name) return name;
  return info?.title || channel.channelID;
}

/** "{n} 位成员" when the information gives a count above 0. */
export function memberCountText(info: ChannelInfo | undefined): string {
  const count = Number(info?.orgData.member_count ?? 0);
  return Number.isFinite(count) && count > 0 ? `${count} 位成员` : "";
}
