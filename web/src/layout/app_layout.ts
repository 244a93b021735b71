// What the application view shows, decided from the window's role and the sign-in record, and
// the layout's sign-in hook.

import { consoleLogger } from "../lib/log";

const log = consoleLogger("【AppLayout】");

export type LayoutView =
  | { kind: "initializing" }
  | { kind: "login" }
  | { kind: "loginMissing" }
  | { kind: "waitingLogin" }
  | { kind: "main" };

/** The login role: the window label, or the location when the label is unknown. */
export function isLoginRole(label: string, hash: string, pathname: string): boolean {
  if (label === "login") return true;
  if (label !== "unknown") return false;
  return hash.startsWith("#/login") || pathname.endsWith("/login");
}

export function decideLayout(state: {
  initialized: boolean;
  loginRole: boolean;
  hasLoginRoute: boolean;
  signedIn: boolean;
}): LayoutView {
  if (!state.initialized) return { kind: "initializing" };
  if (state.loginRole) return { kind: state.hasLoginRoute ? "login" : "loginMissing" };
  if (!state.signedIn) return { kind: "waitingLogin" };
  return { kind: "main" };
}

/** Ready once the record has a uid or the user is signed out; else checked every 100 ms. */
export function whenInitialized(
  ready: () => boolean,
  onReady: () => void,
  interval = 100,
): () => void {
  if (ready()) {
    onReady();
    return () => {};
  }
  const timer = setInterval(() => {
    if (!ready()) return;
    clearInterval(timer);
    onReady();
  }, interval);
  return () => clearInterval(timer);
}

/** After sign-in: the main window takes over, then notifications are asked for. */
export async function afterSignIn(deps: {
  desktop: boolean;
  switchToMainWindow: () => Promise<unknown>;
  requestNotificationPermission: () => Promise<unknown>;
}): Promise<void> {
  if (!deps.desktop) return;
  try {
    await deps.switchToMainWindow();
  } catch (error) {
    log.error("切换到主窗口失败", error);
  }
  try {
    await deps.requestNotificationPermission();
  } catch (error) {
    log.warn("请求通知权限失败", error);
  }
}
