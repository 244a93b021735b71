// What the main window's page takes of the page: its view-model over the menus, the route and the
// version check, the three view stacks bound to the page's routes, the conversation page that
// opening a conversation shows, the routes' screens, the signed-in user, and the window's controls
// in the desktop program; and the open channel, watched on its own.

import { useEffect, useMemo, useSyncExternalStore, type ReactNode } from "react";
import { readAheadConversation } from "../chat";
import type { ChannelRef } from "../core/im_link";
import { RUZoz } from "../core/ruzoz";
import { useProviderListener } from "../data/use_provider_listener";
import { currentWindow, hasNativeBridge } from "../native";
import { ViewStack } from "../ui/view_stack";
import { useStackViews } from "../ui/VnViewQueue";
import { ChatContentPage } from "./chat_page/ChatContentPage";
import { MainVM, type MainDeps } from "./main_vm";
import type { WindowControls } from "./WindowButtons";

function mainDeps(): MainDeps {
  return {
    menusList: () => RUZoz.menus.menusList(),
    currentPath: () => RUZoz.route.currentPath,
    appVersion: () => RUZoz.config.appVersion,
    userAgent: () => navigator.userAgent,
    desktop: hasNativeBridge,
    setCurrentPath: (path: string) => {
      RUZoz.route.currentPath = path;
    },
    get: (path: string) => RUZoz.apiClient.get(path),
  };
}

export interface MainWindowPage {
  vm: MainVM;
  stacks: { left: ViewStack; chat: ViewStack; rooms: ViewStack };
  /** The rooms menu is selected: its stack fills the right column, without the middle one. */
  rooms: boolean;
  /** The right column's stack holds views (at narrow widths it lies over the middle one). */
  rightOpen: boolean;
  uid: string;
  appVersion: string;
  /** The screen a route shows. */
  route(path: string): ReactNode;
  /** The window's controls; none outside the desktop program. */
  windowControls: WindowControls | undefined;
}

const route = (path: string): ReactNode => RUZoz.route.get(path) ?? null;

export function useMainWindowPage(): MainWindowPage {
  const vm = useProviderListener(() => new MainVM(mainDeps()));
  const stacks = useMemo(
    () => ({ left: new ViewStack(), chat: new ViewStack(), rooms: new ViewStack() }),
    [],
  );
  const rooms = vm.currentMenus?.routePath === "/rooms";
  const right = rooms ? stacks.rooms : stacks.chat;
  useStackViews(right);
  const rightOpen = right.viewCount() > 0;

  useEffect(() => stacks.left.bind(RUZoz.routeLeft), [stacks]);
  useEffect(() => right.bind(RUZoz.routeRight), [right]);
  useEffect(() => {
    RUZoz.endpoints.setConversationPage(({ channel, viewKey, locateMessageSeq }) => {
      readAheadConversation(channel, locateMessageSeq);
      return (
        <ChatContentPage key={viewKey} channel={channel} initLocateMessageSeq={locateMessageSeq} />
      );
    });
  }, []);

  return {
    vm,
    stacks,
    rooms,
    rightOpen,
    uid: RUZoz.loginInfo.uid ?? "",
    appVersion: RUZoz.config.appVersion,
    route,
    windowControls: hasNativeBridge() ? currentWindow : undefined,
  };
}

const watchOpenChannel = (changed: () => void) => RUZoz.shared.watchOpenChannel(changed);
const currentOpenChannel = () => RUZoz.shared.openChannel;

/** The channel shown on the right; the caller alone redraws when it changes. */
export function useOpenChannel(): ChannelRef | undefined {
  return useSyncExternalStore(watchOpenChannel, currentOpenChannel);
}
