// The main window's page: the chat application with every module of the main role.

import { RUZoz } from "../core/ruzoz";
import { DataSourceModule } from "../core/data_source_module";
import { initGatewayBridge } from "../gateway";
import { clientPort } from "../im/page_port";
import { ImageViewerHost } from "../image_viewer";
import { App } from "../layout/App";
import { AdvancedModule } from "../modules/advanced/advanced_module";
import { BaseModule } from "../modules/base";
import { ContactsModule } from "../modules/contacts/contacts_module";
import { GroupManagerModule } from "../modules/group_manager/group_manager_module";
import { LoginModule } from "../modules/login/login_module";
import { FileModule } from "../modules/files";
import { PinnedModule } from "../modules/pinned";
import { RoomsModule } from "../modules/rooms";
import { WalletModule } from "../modules/wallet";
import { ToastProviders } from "../ui/Toasts";
import type { RoleParts } from "./role_parts";

export const mainWindow: RoleParts = {
  view: () => (
    <ToastProviders>
      <App />
      <ImageViewerHost />
    </ToastProviders>
  ),
  modules: () => {
    // The chat of the main window runs on the page's IM client.
    RUZoz.im = clientPort();
    return [
      new BaseModule(),
      new LoginModule(),
      new DataSourceModule(),
      new ContactsModule(),
      new GroupManagerModule(),
      new PinnedModule(),
      // the file button takes the image button's place before the red envelope's joins the row
      new FileModule(),
      new AdvancedModule(),
      new RoomsModule(),
      new WalletModule(),
    ];
  },
  laterModules: () => Promise.resolve([]),
  initGatewayBridge,
};
