// A channel's information as the store keeps it. The store's row has the title, the logo and the
// organisation data; the mute and pin flags ride in the organisation data under keys of their
// own, so that a muted or pinned channel is one from the first moment of the next sign-in.

import { ChannelInfo } from "../../im/managers/channel_info";
import { Channel } from "../../im/model/channel";
import { isRecord, parseJSON, stringifyJSON } from "../../lib/json";
import type { ChannelInfoRow, SaveChannelInfoInput } from "../cache/records";

/** Keys of the organisation data that no service field takes. */
const MUTE_KEY = "_mute";
const TOP_KEY = "_top";

/** The store's record of `info`, written at `updatedAt` (seconds). */
export function channelInfoInput(info: ChannelInfo, updatedAt: number): SaveChannelInfoInput {
  return {
    channel_id: info.channel.channelID,
    channel_type: info.channel.channelType,
    title: info.title || "",
    logo: info.logo || "",
    org_data: stringifyJSON({ ...info.orgData, [MUTE_KEY]: info.mute, [TOP_KEY]: info.top }),
    updated_at: updatedAt,
  };
}

/**
 * The information a stored row holds; none when its organisation data is not an object. A row
 * written before the flags were kept reads as neither muted nor pinned.
 */
export function storedChannelInfo(row: ChannelInfoRow): ChannelInfo | undefined {
  const parsed = parseJSON(row.org_data || "{}");
  if (!parsed.ok || !isRecord(parsed.value)) return undefined;
  const { [MUTE_KEY]: mute, [TOP_KEY]: top, ...orgData } = parsed.value;
  const info = new ChannelInfo();
  info.channel = new Channel(row.channel_id, row.channel_type);
  info.title = row.title;
  info.logo = row.logo;
  info.mute = mute === true;
  info.top = top === true;
  info.orgData = orgData;
  return info;
}
