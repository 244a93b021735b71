// The signed-in user's group conversations as the gateway lists them: pinned groups first, then
// the most recent; the pinned group is the first pinned entry of that list.

import type { Conversation } from "../im/managers/conversation";
import { Channel, ChannelTypeGroup } from "../im/model/channel";
import { displayNameOf, type ChannelInfoLookup } from "../data/channel_lookup";
import type { GroupInfo, TopGroupInfo } from "./records";

/** A whole number for the gateway, which reads integers only: a conversation made on the spot
 * (a group opened before it has a message) carries a fractional timestamp. */
function whole(value: unknown): number {
  return typeof value === "number" && Number.isFinite(value) ? Math.floor(value) : 0;
}

export function groupConversations(
  conversations: readonly Conversation[],
  channelInfo: ChannelInfoLookup,
): GroupInfo[] {
  const groups = conversations
    .filter((conversation) => conversation.channel.channelType === ChannelTypeGroup)
    .map((conversation): GroupInfo => {
      const channelId = conversation.channel.channelID;
      const info = channelInfo(new Channel(channelId, ChannelTypeGroup));
      return {
        channelId,
        title: displayNameOf(info) ?? channelId,
        unread: whole(conversation.unread),
        timestamp: whole(conversation.timestamp),
        isTop: !!info?.top || conversation.extra.top === 1,
      };
    });
  // Array.prototype.sort is stable: equal keys keep the conversation list's order.
  return groups.sort((a, b) => Number(b.isTop) - Number(a.isTop) || b.timestamp - a.timestamp);
}

/** The pinned group with the most recent message, or null. */
export function topGroupOf(groups: readonly GroupInfo[]): TopGroupInfo | null {
  const top = groups.find((group) => group.isTop);
  if (!top) return null;
  return {
    channelId: top.channelId,
    title: top.title,
    unread: top.unread,
    timestamp: top.timestamp,
  };
}
