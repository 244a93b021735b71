// What the gateway reads of the IM client's channel cache, and the display name it derives.

import type { ChannelInfo } from "../im/managers/channel_info";
import type { Channel } from "../im/model/channel";

export type ChannelInfoLookup = (channel: Channel) => ChannelInfo | undefined;

function nonBlank(value: unknown): string | undefined {
  return typeof value === "string" && value.trim() !== "" ? value : undefined;
}

/** The channel's display name (`orgData.displayName`, else its title); none when both are blank. */
export function displayNameOf(info: ChannelInfo | undefined): string | undefined {
  if (!info) return undefined;
  return nonBlank(info.orgData.displayName) ?? nonBlank(info.title);
}
