// Where the conversation picker's lists come from: the IM client's conversations (asking for the
// channel information not yet cached) and the friends of the contact sync.

import { RUZoz } from "../core/ruzoz";
import { displayNameOf } from "../data/channel_lookup";
import { REDAD } from "../im/client";
import type { Channel } from "../im/model/channel";
import { friendEntries, type PickEntry, type RecentConversation } from "./conversation_choice";

export interface ConversationSource {
  recent(): RecentConversation[];
  friends(): Promise<PickEntry[]>;
  /** Calls `listener` when channel information arrives; gives the removal. */
  onChannelInfo(listener: () => void): () => void;
}

export function clientConversationSource(
  client: () => REDAD = () => REDAD.shared(),
): ConversationSource {
  const avatarOf = (channel: Channel) => RUZoz.shared.avatarChannel(channel);
  return {
    recent() {
      const im = client();
      return im.conversationManager.conversations.map((c) => {
        const info = im.channelManager.getChannelInfo(c.channel);
        if (!info) void im.channelManager.fetchChannelInfo(c.channel);
        return {
          channel: c.channel,
          timestamp: c.timestamp,
          title: info?.title,
          displayName: displayNameOf(info),
          top: info?.top ?? false,
          avatar: avatarOf(c.channel),
        };
      });
    },
    async friends() {
      try {
        const answer = await RUZoz.apiClient.get("friend/sync", { param: { api_version: "1" } });
        return friendEntries(answer, (uid) => RUZoz.shared.avatarUser(uid));
      } catch {
        return [];
      }
    },
    onChannelInfo(listener) {
      const manager = client().channelManager;
      const forward = () => listener();
      manager.addListener(forward);
      return () => manager.removeListener(forward);
    },
  };
}
