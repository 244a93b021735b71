// The application view's frame: initialising, the sign-in screen in the login window, the
// waiting screen of a signed-out main window, and the signed-in main page with the update offer
// (the page's frame is given by the main window, so that the login window's code holds none of
// it).

import { useEffect, useState, type ComponentType, type ReactNode } from "react";
import type { Update } from "../native/updater";
import { LoadingScreen } from "../ui/LoadingScreen";
import { useAppLayoutPage } from "./app_layout.page";
import { afterSignIn, decideLayout, isLoginRole, whenInitialized } from "./app_layout";
import { UpdateBanner } from "./UpdateBanner";
import { checkForUpdate, installUpdate } from "./update_offer";

/** The signed-in main page; `banner` is the update offer, when there is one. */
export type MainFrame = ComponentType<{ banner: ReactNode }>;

export function AppLayout({ Main }: { Main?: MainFrame }) {
  const page = useAppLayoutPage();
  // ready already (the usual case): the first render is the screen itself, not a frame of the
  // loading screen before it
  const [initialized, setInitialized] = useState(() => page.initialized());
  const [, setSignedIn] = useState(false);
  const [updateInfo, setUpdateInfo] = useState<Update | null>(null);

  useEffect(
    () =>
      whenInitialized(
        () => page.initialized(),
        () => setInitialized(true),
      ),
    [page],
  );

  useEffect(() => {
    const hook = () => {
      setSignedIn(true);
      void afterSignIn({
        desktop: page.desktop(),
        switchToMainWindow: () => page.switchToMainWindow(),
        requestNotificationPermission: () => page.requestNotificationPermission(),
      });
    };
    return page.onLogin(hook);
  }, [page]);

  useEffect(() => {
    if (!page.desktop()) return;
    let alive = true;
    void checkForUpdate(page.updater).then((offer) => {
      if (alive && offer) setUpdateInfo(offer);
    });
    return () => {
      alive = false;
    };
  }, [page]);

  const label = page.windowLabel();
  const loginRole = isLoginRole(label, location.hash, location.pathname);
  const view = decideLayout({
    initialized,
    loginRole,
    hasLoginRoute: page.hasLoginRoute(),
    signedIn: page.signedIn(),
  });

  switch (view.kind) {
    case "initializing":
      return <LoadingScreen message="正在初始化" />;
    case "login":
      return <>{page.loginScreen()}</>;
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
                onUpdate={() => installUpdate(page.updater)}
                onLater={() => setUpdateInfo(null)}
              />
            )
          }
        />
      ) : null;
  }
}
