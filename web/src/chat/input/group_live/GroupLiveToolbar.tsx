// The chat toolbar's live button: in a group chat whose record carries a stream address, it
// opens the live window on that stream.

import { Video } from "lucide-react";
import { useEffect, useState } from "react";
import { RUZoz } from "../../../core/ruzoz";
import { REDAD } from "../../../im/client";
import { ChannelTypeGroup } from "../../../im/model/channel";
import { hasNativeBridge, invoke } from "../../../native";
import type { ConversationContext } from "../../screen/conversation_context";
import { toolbarButtonLook } from "../input_style";
import {
  LIVE_BUTTON_TITLE,
  liveTitle,
  openLiveWindow,
  watchGroupLive,
  type GroupLivePort,
} from "./group_live";

function pagePort(): GroupLivePort {
  const channels = REDAD.shared().channelManager;
  return {
    groupRecord: (channelID) => RUZoz.apiClient.get(`groups/${encodeURIComponent(channelID)}`),
    onChannelInfo: (listener) => {
      channels.addListener(listener);
      return () => channels.removeListener(listener);
    },
  };
}

export function GroupLiveToolbar({ context }: { context: ConversationContext }) {
  const channel = context.channel();
  const group = channel.channelType === ChannelTypeGroup;
  const [address, setAddress] = useState({ channel, url: "" });

  useEffect(() => {
    if (!group) return;
    return watchGroupLive(channel, pagePort(), (url) => setAddress({ channel, url }));
  }, [channel, group]);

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
        const info = REDAD.shared().channelManager.getChannelInfo(channel);
        void openLiveWindow(url, liveTitle(info), {
          desktop: hasNativeBridge(),
          invoke: (cmd, args) => invoke(cmd, args),
          openBrowserWindow: (route, features) => globalThis.open?.(route, "_blank", features),
          logError: (text, error) => console.error(text, error),
        });
      }}
    >
      <Video size={18} />
    </button>
  );
}
