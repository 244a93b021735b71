// The application view of the login window: the frame's sign-in screen, without the main page,
// its tab menus and the wallet.

import { AppLayout } from "./AppLayout";

export function LoginApp() {
  return <AppLayout />;
}
