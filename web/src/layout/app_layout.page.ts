// What the application view takes of the page: the window's role, the sign-in record and its
// hook, the login module's screen, and in the desktop program the notification permission, the
// switch to the main window and the program's updater.

import type { ReactNode } from "react";
import { EndpointID } from "../core/endpoint_manager";
import { RUZoz } from "../core/ruzoz";
import { useProviderListener } from "../data/use_provider_listener";
import { hasNativeBridge, windowLabel } from "../native";
import { requestPermission } from "../native/notification";
import { relaunch } from "../native/process";
import { checkUpdate, downloadAndInstall } from "../native/updater";
import type { UpdaterDeps } from "./update_offer";

export interface AppLayoutPage {
  /** The window's label; "unknown" when it has none. */
  windowLabel(): string;
  desktop(): boolean;
  /** The sign-in record is read: it has its uid, or nobody is signed in. */
  initialized(): boolean;
  signedIn(): boolean;
  /** Runs the hook at every sign-in until the returned function is called. */
  onLogin(hook: () => void): () => void;
  switchToMainWindow(): Promise<unknown>;
  requestNotificationPermission(): Promise<unknown>;
  hasLoginRoute(): boolean;
  loginScreen(): ReactNode;
  updater: UpdaterDeps;
}

const page: AppLayoutPage = {
  windowLabel: () => {
    try {
      return windowLabel();
    } catch {
      return "unknown";
    }
  },
  desktop: hasNativeBridge,
  initialized: () => !!RUZoz.loginInfo.uid || !RUZoz.loginInfo.isLogined(),
  signedIn: () => RUZoz.loginInfo.isLogined(),
  onLogin: (hook) => {
    RUZoz.endpoints.addOnLogin(hook);
    return () => RUZoz.endpoints.removeOnLogin(hook);
  },
  switchToMainWindow: () => RUZoz.native.switchToMainWindow(),
  requestNotificationPermission: requestPermission,
  hasLoginRoute: () => RUZoz.endpointManager.get(EndpointID.routePrefix + "/login") !== undefined,
  loginScreen: () => RUZoz.route.get("/login"),
  updater: { check: checkUpdate, downloadAndInstall, relaunch },
};

/** Draws the application view again whenever the application's shared state changes. */
export function useAppLayoutPage(): AppLayoutPage {
  useProviderListener(() => RUZoz.shared);
  return page;
}
