// The application view's frame: initialising, the sign-in screen in the login window, the
// waiting screen of a signed-out main window, and the signed-in main page with the update offer
// (the page's frame is given by the main window, so that the login window's code holds none of
// it).

import { useEffect, useState, type ComponentType, type ReactNode } from "react";
import { EndpointID } from "../core/endpoint_manager";
import { RUZoz } from "../core/ruzoz";
import { useProviderListener } from "../data/use_provider_listener";
import { hasNativeBridge, windowLabel } from "../native";
import { requestPermission } from "../native/notification";
import { relaunch } from "../native/process";
import { checkUpdate, downloadAndInstall, type Update } from "../native/updater";
import { LoadingScreen } from "../ui/LoadingScreen";
import { afterSignIn, decideLayout, isLoginRole, whenInitialized } from "./app_layout";
import { UpdateBanner } from "./UpdateBanner";
import { checkForUpdate, installUpdate, type UpdaterDeps } from "./update_offer";

const updater: UpdaterDeps = { check: checkUpdate, downloadAndInstall, relaunch };

function safeLabel(): string {
  try {
    return windowLabel();
  } catch {
    return "unknown";
  }
}

/** The signed-in main page; `banner` is the update offer, when there is one. */
export type MainFrame = ComponentType<{ banner: ReactNode }>;

export function AppLayout({ Main }: { Main?: MainFrame }) {
  useProviderListener(() => RUZoz.shared);
  const [initialized, setInitialized] = useState(false);
  const [, setSignedIn] = useState(false);
  const [updateInfo, setUpdateInfo] = useState<Update | null>(null);

  useEffect(
    () =>
      whenInitialized(
        () => !!RUZoz.loginInfo.uid || !RUZoz.loginInfo.isLogined(),
        () => setInitialized(true),
      ),
    [],
  );

  useEffect(() => {
    const hook = () => {
      setSignedIn(true);
      void afterSignIn({
        desktop: hasNativeBridge(),
        switchToMainWindow: () => RUZoz.native.switchToMainWindow(),
        requestNotificationPermission: requestPermission,
      });
    };
    RUZoz.endpoints.addOnLogin(hook);
    return () => RUZoz.endpoints.removeOnLogin(hook);
  }, []);

  useEffect(() => {
    if (!hasNativeBridge()) return;
    let alive = true;
    void checkForUpdate(updater).then((offer) => {
      if (alive && offer) setUpdateInfo(offer);
    });
    return () => {
      alive = false;
    };
  }, []);

  const label = safeLabel();
  const loginRole = isLoginRole(label, location.hash, location.pathname);
  const view = decideLayout({
    initialized,
    loginRole,
    hasLoginRoute: RUZoz.endpointManager.get(EndpointID.routePrefix + "/login") !== undefined,
    signedIn: RUZoz.loginInfo.isLogined(),
  });

  switch (view.kind) {
    case "initializing":
      return <LoadingScreen message="正在初始化" />;
    case "login":
      return <>{RUZoz.route.get("/login")}</>;
    case "loginMissing":
      return (
        <div className="p-4 text-sm text-[var(--vn-danger)]">
          <h2 className="mb-2 font-medium">错误：没有找到登录模块！</h2>
          <div>windowLabel: {label}</div>
          <div>hash: {location.hash}</div>
          <div>pathname: {location.pathname}</div>
        </div>
      );
    case "waitingLogin":
      return <LoadingScreen message="等待登录..." />;
    case "main":
      return Main ? (
        <Main
          banner={
            updateInfo && (
              <UpdateBanner
                update={updateInfo}
                onUpdate={() => installUpdate(updater)}
                onLater={() => setUpdateInfo(null)}
              />
            )
          }
        />
      ) : null;
  }
}
