// The "聊天信息" panel of an open conversation: a page stack whose root shows the registered
// sections for this channel, a spinner until the channel's information is known.

import { useCallback } from "react";
import type { ConversationContext } from "../chat";
import { useProviderListener } from "../data/use_provider_listener";
import type { Channel } from "../im/model/channel";
import { Spinner } from "../ui/Spinner";
import {
  ChannelSettingVM,
  type ChannelSettingPort,
  type ChannelSettingRouteData,
} from "./channel_setting_vm";
import { imChannelSettingPort } from "./channel_setting_port.page";
import { RoutePage } from "../ui/route/RoutePage";
import type { RoutePageModel } from "../ui/route/route_page_model";
import { Sections } from "../ui/list_items/Sections";

export interface ChannelSettingProps {
  channel: Channel;
  conversationContext?: ConversationContext;
  onClose(): void;
  /** The IM client and core as the panel reaches them (tests give their own). */
  port?: ChannelSettingPort;
}

export function ChannelSetting({
  channel,
  conversationContext,
  onClose,
  port,
}: ChannelSettingProps) {
  const vm = useProviderListener(
    () => new ChannelSettingVM(channel, port ?? imChannelSettingPort(), conversationContext),
  );
  const render = useCallback(
    (page: RoutePageModel<ChannelSettingRouteData>) => {
      page.setRouteData(vm.routeData());
      if (!vm.channelInfo) {
        return (
          <div className="flex h-full items-center justify-center">
            <Spinner size={28} />
          </div>
        );
      }
      return <Sections sections={vm.sections(page)} />;
    },
    [vm],
  );
  return (
    <div className="h-full w-full" data-testid="channel-settings-panel">
      <RoutePage<ChannelSettingRouteData> title={vm.title()} onClose={onClose} render={render} />
    </div>
  );
}
