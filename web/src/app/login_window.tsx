// The login window's page: the sign-in screen. The base module and the gateway bridge come
// after the window has started, so the first screen parses none of the conversation screen;
// the base module waits until the first sign-in code is on screen (or BASE_MODULE_LATEST_MS
// when no code comes), so that loading it does not hold the code up.

import { LoginModule } from "../modules/login/login_module";
import { LoginApp } from "../layout/LoginApp";
import { ToastProviders } from "../ui/Toasts";
import type { RoleParts } from "./role_parts";

/** The base module is loaded at the latest this long after the window has started. */
export const BASE_MODULE_LATEST_MS = 3000;

export function loginWindow(): RoleParts {
  let codeShown = () => {};
  const firstCode = new Promise<void>((resolve) => {
    codeShown = resolve;
  });
  return {
    view: () => (
      <ToastProviders>
        <LoginApp />
      </ToastProviders>
    ),
    modules: () => [new LoginModule({ onCodeShown: codeShown })],
    laterModules: () =>
      Promise.race([
        firstCode,
        new Promise<void>((resolve) => setTimeout(resolve, BASE_MODULE_LATEST_MS)),
      ])
        .then(() => import("../modules/base"))
        .then(({ BaseModule }) => [new BaseModule()]),
    initGatewayBridge: () => {
      void import("../gateway").then(({ initGatewayBridge }) => initGatewayBridge());
    },
  };
}
