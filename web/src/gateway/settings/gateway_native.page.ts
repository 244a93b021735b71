// The gateway settings' side of the program: whether the page runs inside the desktop program,
// the default token its build sets, and the native commands.

import { hasNativeBridge, invoke, nativeGatewayDefaultToken } from "../../native";
import type { SettingsEnv } from "./gateway_settings_model";

export type GatewayNative = Pick<SettingsEnv, "desktop" | "defaultToken" | "invoke">;

export function nativeGatewaySettings(): GatewayNative {
  return {
    desktop: hasNativeBridge(),
    defaultToken: nativeGatewayDefaultToken(),
    invoke: (cmd, args) => invoke(cmd, args),
  };
}
