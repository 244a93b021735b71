// The live button on the page's own services: the REST client, the IM client's channel
// manager and the native command that opens the live window.

import { RUZoz } from "../../../core/ruzoz";
import { REDAD } from "../../../im/client";
import { hasNativeBridge, invoke } from "../../../native";
import type { ConversationContext } from "../../screen/conversation_context";
import { GroupLiveToolbar, type GroupLiveServices } from "./GroupLiveToolbar";

let services: GroupLiveServices | undefined;

function pageServices(): GroupLiveServices {
  services ??= {
    port: {
      groupRecord: (channelID) => RUZoz.apiClient.get(`groups/${encodeURIComponent(channelID)}`),
      onChannelInfo: (listener) => {
        const channels = REDAD.shared().channelManager;
        channels.addListener(listener);
        return () => channels.removeListener(listener);
      },
    },
    opener: {
      desktop: hasNativeBridge(),
      invoke: (cmd, args) => invoke(cmd, args),
      openBrowserWindow: (route, features) => globalThis.open?.(route, "_blank", features),
      logError: (text, error) => console.error(text, error),
    },
    channelInfo: (channel) => REDAD.shared().channelManager.getChannelInfo(channel),
  };
  return services;
}

export function PageGroupLiveToolbar({ context }: { context: ConversationContext }) {
  return <GroupLiveToolbar context={context} services={pageServices()} />;
}
