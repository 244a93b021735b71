// The page's composition: what each window role becomes, with the application's own services.

import { StrictMode, type ReactNode } from "react";
import { createRoot } from "react-dom/client";
import { RUZoz } from "../core/ruzoz";
import { startApplication, type RoleView } from "../core/startup";
import type { Module } from "../core/module_manager";
import { App } from "../layout/App";
import { BaseModule } from "../modules/base";
import { LoginModule } from "../modules/login/login_module";
import { WalletModule } from "../modules/wallet";
import { initGatewayBridge } from "../gateway";
import { DataSourceModule } from "../core/data_source_module";
import { ProhibitwordsService } from "../services/words/prohibit_words_service";
import { currentWindow, hasNativeBridge, listen, windowLabel } from "../native";
import { NotificationHost } from "../windows/notify/host/NotificationHost";
import { ensureNotificationPermission } from "../windows/notify/permission.page";
import { StorageService } from "../storage";
import { ToastProviders } from "../ui/Toasts";
import { ImageViewerHost } from "../image_viewer";
import { clientPort } from "../im/page_port";
import { restBase } from "./rest_base";
import { RolePlaceholder } from "./RolePlaceholder";

/** The modules of the window, in registration order. */
function windowModules(main: boolean): Module[] {
  const modules: Module[] = [new BaseModule(), new LoginModule()];
  if (!main) return modules;
  // The chat of the main window runs on the page's IM client.
  RUZoz.im = clientPort();
  modules.push(new DataSourceModule());
  // the wallet is registered tenth, after the modules still to come (contacts ... rooms)
  modules.push(new WalletModule());
  return modules;
}

function viewOf(view: RoleView): ReactNode {
  if (view === "notify") return <NotificationHost />;
  if (view === "live") return <RolePlaceholder role="live" />;
  return (
    <ToastProviders>
      <App />
      <ImageViewerHost />
    </ToastProviders>
  );
}

export function boot(rootElement: HTMLElement): RoleView {
  const root = createRoot(rootElement);
  if (hasNativeBridge()) void ensureNotificationPermission();
  RUZoz.session = {
    ...RUZoz.session,
    syncProhibitWords: () => void ProhibitwordsService.shared.sync(),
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
    modules: windowModules,
    registerModule: (module) => RUZoz.shared.registerModule(module),
    initGatewayBridge,
    listenOpenConversation: (open) => {
      listen<{ channelId?: unknown; channelType?: unknown }>("open-conversation", (event) => {
        const { channelId, channelType } = event.payload ?? {};
        if (typeof channelId === "string" && typeof channelType === "number") {
          open(channelId, channelType);
        }
      });
    },
    openConversation: (channelID, channelType) =>
      RUZoz.endpoints.showConversation({ channelID, channelType }),
    render: (view) => root.render(<StrictMode>{viewOf(view)}</StrictMode>),
    watchHistory: () => void RUZoz.route.watchHistory(),
    startup: () => RUZoz.shared.startup(),
    showLoginWindow: async () => {
      await currentWindow.show();
      await currentWindow.setFocus();
    },
    doc: document,
  });
}
