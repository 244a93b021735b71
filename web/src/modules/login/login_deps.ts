// What the sign-in needs of the application: the REST client, the device record, the sign-in
// record's storage. Light enough for a window's first chunk: the login window asks for its first
// code with it before the sign-in screen's own code has loaded.

import { RUZoz } from "../../core/ruzoz";
import { StorageKeys, StorageService } from "../../storage";
import { requestLoginCode, type LoginDeps, type SignInAnswer } from "./login_vm";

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

/** Asks the service for a sign-in code for this device. */
export function askLoginCode(): Promise<unknown> {
  return requestLoginCode(loginDeps());
}
