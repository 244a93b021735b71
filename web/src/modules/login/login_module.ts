// The sign-in module: the `/login` route, the code-exchange's sign-in and the sign-out.

import { createElement } from "react";
import { RUZoz } from "../../core/ruzoz";
import type { Module } from "../../core/module_manager";
import { StorageKeys, StorageService } from "../../storage";
import { Login } from "./Login";
import { LoginVM, requestLoginCode, type LoginDeps, type SignInAnswer } from "./login_vm";
import { logout } from "./logout";

/** Saves the sign-in record from the service's answer and calls the sign-in hooks. */
export function signIn(answer: SignInAnswer): void {
  const info = RUZoz.loginInfo;
  info.appID = answer.app_id ?? "";
  info.uid = answer.uid ?? "";
  info.shortNo = answer.short_no ?? "";
  info.token = answer.token ?? "";
  info.name = answer.name ?? "";
  info.sex = answer.sex === 1 ? 1 : 0;
  info.save();
  RUZoz.endpoints.callOnLogin();
}

export function loginDeps(): LoginDeps {
  return {
    get: (path, opts) => RUZoz.apiClient.get(path, opts),
    post: (path, body) => RUZoz.apiClient.post(path, body),
    device: () => {
      RUZoz.shared.loadDeviceIdentity();
      return {
        device_id: RUZoz.shared.deviceId,
        device_name: RUZoz.shared.deviceName,
        device_model: RUZoz.shared.deviceModel,
      };
    },
    signedIn: signIn,
    signInError: () => {
      const storage = StorageService.shared;
      const text = storage.getItem(StorageKeys.signInError) ?? "";
      if (text) storage.removeItem(StorageKeys.signInError);
      return text;
    },
  };
}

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
   * Asks for the first code as the module starts (the login window): its answer is on its way
   * while the window renders and shows, and the sign-in screen takes it instead of asking again.
   */
  askCodeAtStart?: boolean;
}

export class LoginModule implements Module {
  constructor(private readonly options: LoginModuleOptions = {}) {}

  id(): string {
    return "LoginModule";
  }

  init(): void {
    RUZoz.shared.logoutHandler = logoutApplication;
    const { onCodeShown, askCodeAtStart } = this.options;
    let early = askCodeAtStart ? requestLoginCode(loginDeps()) : undefined;
    // a failure is the screen's to handle once it takes the answer
    early?.catch(() => {});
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
