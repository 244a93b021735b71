// The chat toolbar's live button: in a group chat whose record carries a stream address, it
// opens the live window on that stream.

import { Video } from "lucide-react";
import { useEffect, useState } from "react";
import type { ChannelInfo } from "../../../im/managers/channel_info";
import { ChannelTypeGroup, type Channel } from "../../../im/model/channel";
import type { ConversationContext } from "../../screen/conversation_context";
import { toolbarButtonLook } from "../input_style";
import {
  LIVE_BUTTON_TITLE,
  liveTitle,
  openLiveWindow,
  watchGroupLive,
  type GroupLivePort,
  type LiveOpener,
} from "./group_live";

export interface GroupLiveServices {
  port: GroupLivePort;
  opener: LiveOpener;
  channelInfo(channel: Channel): ChannelInfo | undefined;
}

export function GroupLiveToolbar({
  context,
  services,
}: {
  context: ConversationContext;
  services: GroupLiveServices;
}) {
  const channel = context.channel();
  const group = channel.channelType === ChannelTypeGroup;
  const [address, setAddress] = useState({ channel, url: "" });

  useEffect(() => {
    if (!group) return;
    return watchGroupLive(channel, services.port, (url) => setAddress({ channel, url }));
  }, [channel, group, services]);

  const url = address.channel === channel ? address.url : "";
  if (!group || !url) return null;
  return (
    <button
      type="button"
      title={LIVE_BUTTON_TITLE}
      aria-label={LIVE_BUTTON_TITLE}
      data-testid="toolbar-grouplive"
      className={toolbarButtonLook}
      onClick={() => {
        void openLiveWindow(url, liveTitle(services.channelInfo(channel)), services.opener);
      }}
    >
      <Video size={18} />
    </button>
  );
}
