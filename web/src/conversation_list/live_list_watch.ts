// What the conversation list watches on the page: channel information and typing.

import { TypingManager } from "../services/typing/typing_manager";
import { REDAD } from "../im/client";
import type { ChannelInfo } from "../im/managers/channel_info";
import type { Channel } from "../im/model/channel";
import type { ListWatch } from "./ConversationList";

export function liveListWatch(): ListWatch {
  return {
    onChannelInfo(listener) {
      const channels = REDAD.shared().channelManager;
      const relay = (info: ChannelInfo) => listener(info.channel);
      channels.addListener(relay);
      return () => channels.removeListener(relay);
    },
    onTyping(listener) {
      const relay = (channel: Channel) => listener(channel);
      TypingManager.shared.addTypingListener(relay);
      return () => TypingManager.shared.removeTypingListener(relay);
    },
    typingName: (channel) => TypingManager.shared.getTyping(channel)?.fromName,
  };
}
