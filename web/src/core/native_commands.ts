// The native commands the application core and sign-in call.

import { invoke } from "../native";

export interface NativeCommands {
  switchUserData(uid: string): Promise<unknown>;
  switchToMainWindow(): Promise<unknown>;
  switchToLoginWindow(): Promise<unknown>;
  publishGatewayEvent(event: { event: string; payload: unknown }): Promise<unknown>;
}

export const nativeCommands: NativeCommands = {
  switchUserData: (uid) => invoke("switch_user_data", { uid }),
  switchToMainWindow: () => invoke("switch_to_main_window"),
  switchToLoginWindow: () => invoke("switch_to_login_window"),
  publishGatewayEvent: (event) => invoke("gateway_publish_event", { event }),
};
