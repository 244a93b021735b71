// "群管理": the management sections of the channel for its owner and managers; the page redraws
// on every member and information change and is the route data's refresh while it is shown.

import { useMemo } from "react";
import type { ChannelSettingRouteData } from "../channel_settings";
import { RUZoz } from "../core/ruzoz";
import { Sections } from "../ui/list_items/Sections";
import type { RouteContext } from "../ui/route/route_page_model";
import { useChannelRedraw } from "./use_channel_redraw";

export type SettingsPage = RouteContext<ChannelSettingRouteData>;

export function ChannelManage({ page }: { page: SettingsPage }) {
  const channel = page.routeData().channel;
  const redraw = useChannelRedraw(channel);
  const managed = useMemo<SettingsPage>(
    () => ({
      push: (view, config) => page.push(view, config),
      pop: () => page.pop(),
      popToRoot: () => page.popToRoot(),
      routeData: () => ({ ...page.routeData(), refresh: redraw }),
      setRouteData: (data) => page.setRouteData(data),
      loading: (flag) => page.loading(flag),
      disable: (flag) => page.disable(flag),
    }),
    [page, redraw],
  );
  return (
    <div data-testid="channel-manage">
      <Sections sections={RUZoz.shared.channelManages(managed)} />
    </div>
  );
}
