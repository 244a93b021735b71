// What the page of the open conversation takes of the page: the channel's information (asked for
// when missing, followed while it shows) and going back in the right column.

import { useEffect, useState } from "react";
import { RUZoz } from "../../core/ruzoz";
import { requestChannelInfo } from "../../data/channel_info_queue";
import { REDAD } from "../../im/client";
import type { ChannelInfo } from "../../im/managers/channel_info";
import type { Channel } from "../../im/model/channel";

export interface ConversationPageServices {
  info: ChannelInfo | undefined;
  back(): void;
}

const back = () => RUZoz.routeRight.pop();

export function useConversationPage(channel: Channel): ConversationPageServices {
  return { info: useChannelInfo(channel), back };
}

function useChannelInfo(channel: Channel): ChannelInfo | undefined {
  const manager = REDAD.shared().channelManager;
  const [, setTick] = useState(0);
  useEffect(() => {
    const listener = (changed: ChannelInfo) => {
      if (changed.channel.isEqual(channel)) setTick((t) => t + 1);
    };
    manager.addListener(listener);
    if (!manager.getChannelInfo(channel)) requestChannelInfo(channel);
    return () => manager.removeListener(listener);
  }, [manager, channel]);
  return manager.getChannelInfo(channel);
}
