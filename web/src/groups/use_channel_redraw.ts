// Redraws a management page whenever the channel's members or information change.

import { useCallback, useEffect, useState } from "react";
import { REDAD } from "../im/client";
import type { ChannelInfo } from "../im/managers/channel_info";
import type { Channel } from "../im/model/channel";

export function useChannelRedraw(channel: Channel, withInfo = true): () => void {
  const [, setTick] = useState(0);
  const redraw = useCallback(() => setTick((t) => t + 1), []);
  useEffect(() => {
    const manager = REDAD.shared().channelManager;
    const onMembers = (changed: Channel) => {
      if (changed.isEqual(channel)) redraw();
    };
    const onInfo = (info: ChannelInfo) => {
      if (info.channel.isEqual(channel)) redraw();
    };
    manager.addSubscriberChangeListener(onMembers);
    if (withInfo) manager.addListener(onInfo);
    return () => {
      manager.removeSubscriberChangeListener(onMembers);
      if (withInfo) manager.removeListener(onInfo);
    };
  }, [channel, withInfo, redraw]);
  return redraw;
}
