// The login window's page: the sign-in screen. The base module and the gateway bridge come
// after the window has started, so the first screen parses none of the conversation screen;
// both wait until the first sign-in code is on screen (or BASE_MODULE_LATEST_MS when no code
// comes), so that loading them does not hold the code up. Nobody can sign in before a code is
// shown, and the bridge publishes a sign-in that happened before it started.

import { LoginModule } from "../modules/login/login_module";
import { LoginApp } from "../layout/LoginApp";
import type { WatchedPromise } from "../lib/watched_promise";
import { provideQrEncoder } from "../ui/qr_encoder";
import { qrPath } from "../ui/qr_path";
import { ToastProviders } from "../ui/Toasts";
import type { RoleParts } from "./role_parts";

/** The base module and the gateway bridge are loaded at the latest this long after the
 *  window has started. */
export const BASE_MODULE_LATEST_MS = 3000;

/** `earlyCode`: the first code's request, asked as the page started. */
export function loginWindow(earlyCode?: WatchedPromise<unknown>): RoleParts {
  // The code is the first screen: its encoder comes with this chunk, not after the answer.
  provideQrEncoder(qrPath);
  let codeShown = () => {};
  const firstCode = new Promise<void>((resolve) => {
    codeShown = resolve;
  });
  let firstScreen: Promise<void> | undefined;
  const afterFirstScreen = () =>
    (firstScreen ??= Promise.race([
      firstCode,
      new Promise<void>((resolve) => setTimeout(resolve, BASE_MODULE_LATEST_MS)),
    ]));
  return {
    view: () => (
      <ToastProviders>
        <LoginApp />
      </ToastProviders>
    ),
    modules: () => [new LoginModule({ onCodeShown: codeShown, earlyCode })],
    laterModules: () =>
      afterFirstScreen()
        .then(() => import("../modules/base"))
        .then(({ BaseModule }) => [new BaseModule()]),
    initGatewayBridge: () => {
      void afterFirstScreen()
        .then(() => import("../gateway"))
        .then(({ initGatewayBridge }) => initGatewayBridge());
    },
  };
}
