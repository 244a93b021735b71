// The sign-in module: the `/login` route, the code-exchange's sign-in and the sign-out.

import { createElement } from "react";
import { RUZoz } from "../../core/ruzoz";
import type { Module } from "../../core/module_manager";
import { StorageKeys, StorageService } from "../../storage";
import { Login } from "./Login";
import { loginDeps } from "./login_deps";
import { LoginVM } from "./login_vm";
import type { WatchedPromise } from "../../lib/watched_promise";
import { logout } from "./logout";

/** RUZoz.shared.logout(): the sign-out with the application's own services. */
export function logoutApplication(signInError?: string): Promise<void> {
  const app = RUZoz.shared;
  return logout(
    {
      isLoggingOut: () => app.isLoggingOut,
      setLoggingOut: (value) => {
        app.isLoggingOut = value;
      },
      uid: () => RUZoz.loginInfo.uid,
      stopSync: () => RUZoz.session.stopSync(),
      disconnectIM: () => RUZoz.im.disconnect(),
      clearUserCache: () => StorageService.shared.clearUserCache(),
      leaveSignInError: (text) => StorageService.shared.setItem(StorageKeys.signInError, text),
      publishGatewayEvent: (event) => RUZoz.native.publishGatewayEvent(event),
      clearLoginInfo: () => RUZoz.loginInfo.logout(),
      switchToLoginWindow: () => RUZoz.native.switchToLoginWindow(),
      notifySignedOut: () => app.notifyListener(),
      reload: () => location.reload(),
    },
    signInError,
  );
}

export interface LoginModuleOptions {
  /** Called each time the sign-in screen has a code on screen. */
  onCodeShown?(): void;
  /**
   * The answer of the first code's request, asked before this module's code had loaded (the
   * login window asks as its page starts): it is on its way while the window renders and shows,
   * and the sign-in screen takes it instead of asking again.
   */
  earlyCode?: WatchedPromise<unknown>;
}

export class LoginModule implements Module {
  constructor(private readonly options: LoginModuleOptions = {}) {}

  id(): string {
    return "LoginModule";
  }

  init(): void {
    RUZoz.shared.logoutHandler = logoutApplication;
    const { onCodeShown } = this.options;
    let early = this.options.earlyCode;
    const takeEarlyCode = () => {
      const answer = early;
      early = undefined;
      return answer;
    };
    RUZoz.route.register("/login", () =>
      createElement(Login, {
        create: () => new LoginVM({ ...loginDeps(), takeEarlyCode }),
        onCodeShown,
      }),
    );
  }
}
