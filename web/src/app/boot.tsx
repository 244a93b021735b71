// The page's composition: what each window role becomes, with the application's own services.
// This module is in every window's first chunk; the views and modules of a role are loaded
// only in the windows of that role.

import { StrictMode } from "react";
import { flushSync } from "react-dom";
import { createRoot } from "react-dom/client";
import { RUZoz } from "../core/ruzoz";
import { startApplication, type RoleChunk, type RoleView } from "../core/startup";
import { currentWindow, hasNativeBridge, listen, pageRestored, windowLabel } from "../native";
import { ensureNotificationPermission } from "../windows/notify/permission.page";
import { notePhase } from "../lib/bench_probe";
import { watchPromise } from "../lib/watched_promise";
import { askLoginCode } from "../modules/login/login_deps";
import { StorageService } from "../storage";
import { restBase } from "./rest_base";
import type { RoleParts } from "./role_parts";

const roleLoaders: Record<RoleChunk, () => Promise<RoleParts>> = {
  notify: () => import("./notify_window").then((chunk) => chunk.notifyWindow),
  live: () => import("./live_window").then((chunk) => chunk.liveWindow),
  // The first code is asked for as soon as the page knows it is the login window: its answer is
  // on its way while the sign-in screen's code loads.
  login: () => {
    const earlyCode = watchPromise(askLoginCode());
    return import("./login_window").then((chunk) => chunk.loginWindow(earlyCode));
  },
  main: () => import("./main_window").then((chunk) => chunk.mainWindow),
};

export function boot(rootElement: HTMLElement): Promise<RoleView> {
  const root = createRoot(rootElement);
  let parts: RoleParts | undefined;
  const loaded = (): RoleParts => {
    if (!parts) throw new Error("the window's role is not loaded");
    return parts;
  };
  if (hasNativeBridge()) void ensureNotificationPermission();
  RUZoz.session = {
    ...RUZoz.session,
    syncProhibitWords: () =>
      void import("../services/words/prohibit_words_service").then(({ ProhibitwordsService }) =>
        ProhibitwordsService.shared.sync(),
      ),
  };
  // Any 401 answer signs the user out.
  RUZoz.apiClient.logoutCallback = () => void RUZoz.shared.logout();
  return startApplication({
    apiClient: RUZoz.apiClient,
    apiBase: restBase(),
    loginInfo: RUZoz.loginInfo,
    storage: StorageService.shared,
    setAppVersion: (version) => {
      RUZoz.config.appVersion = version;
    },
    readLabel: windowLabel,
    hash: () => location.hash,
    desktop: hasNativeBridge(),
    restored: pageRestored(),
    loadRole: async (chunk) => {
      parts = await roleLoaders[chunk]();
    },
    modules: () => loaded().modules(),
    laterModules: () => loaded().laterModules(),
    registerModule: (module) => RUZoz.shared.registerModule(module),
    initGatewayBridge: () => loaded().initGatewayBridge(),
    listenOpenConversation: (open) => {
      listen<{ channelId?: unknown; channelType?: unknown }>("open-conversation", (event) => {
        notePhase("open event");
        const { channelId, channelType } = event.payload ?? {};
        if (typeof channelId === "string" && typeof channelType === "number") {
          open(channelId, channelType);
        }
      });
    },
    openConversation: (channelID, channelType) =>
      RUZoz.endpoints.showConversation({ channelID, channelType }),
    // The first screen is rendered at once, before the start-up's timer shows the window:
    // shown first, the window would paint the loading screen while this render waits.
    render: () => {
      flushSync(() => root.render(<StrictMode>{loaded().view()}</StrictMode>));
    },
    watchHistory: () => void RUZoz.route.watchHistory(),
    startup: () => RUZoz.shared.startup(),
    showLoginWindow: async () => {
      await currentWindow.show();
      await currentWindow.setFocus();
    },
    doc: document,
  });
}
