// The login window's page: the sign-in screen. The base module and the gateway bridge come
// after the window has started, so the first screen parses none of the conversation screen.

import { LoginModule } from "../modules/login/login_module";
import { LoginApp } from "../layout/LoginApp";
import { ToastProviders } from "../ui/Toasts";
import type { RoleParts } from "./role_parts";

export const loginWindow: RoleParts = {
  view: () => (
    <ToastProviders>
      <LoginApp />
    </ToastProviders>
  ),
  modules: () => [new LoginModule()],
  laterModules: () => import("../modules/base").then(({ BaseModule }) => [new BaseModule()]),
  initGatewayBridge: () => {
    void import("../gateway").then(({ initGatewayBridge }) => initGatewayBridge());
  },
};
