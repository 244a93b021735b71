// Sign-out: stops the session, removes the per-user keys, tells the local gateway, clears the
// sign-in record and goes back to a fresh login window, which shows the sign-in error given; then
// the hidden main page hears of it and stops drawing the user's lists. A second call while one
// runs is ignored.

import { consoleLogger } from "../../lib/log";

const log = consoleLogger("【Login】");

export interface LogoutDeps {
  isLoggingOut(): boolean;
  setLoggingOut(value: boolean): void;
  uid(): string | undefined;
  stopSync(): void;
  disconnectIM(): void;
  clearUserCache(): void;
  /** Leaves the text for the next login window to show as its sign-in error. */
  leaveSignInError(text: string): void;
  publishGatewayEvent(event: { event: string; payload: unknown }): Promise<unknown>;
  clearLoginInfo(): void;
  switchToLoginWindow(): Promise<unknown>;
  /** Tells the application's listeners: the main page draws its signed-out state. */
  notifySignedOut(): void;
  reload(): void;
}

export async function logout(deps: LogoutDeps, signInError = ""): Promise<void> {
  if (deps.isLoggingOut()) return;
  deps.setLoggingOut(true);
  const uid = deps.uid() ?? "";
  deps.stopSync();
  deps.disconnectIM();
  deps.clearUserCache();
  if (signInError) deps.leaveSignInError(signInError);
  deps
    .publishGatewayEvent({ event: "onLogout", payload: { uid } })
    .catch((error: unknown) => log.warn("通知本地网关退出登录失败", error));
  deps.clearLoginInfo();
  try {
    await deps.switchToLoginWindow();
    deps.notifySignedOut();
  } catch (error) {
    log.error("切换到登录窗口失败", error);
    deps.setLoggingOut(false);
    deps.reload();
  }
}
