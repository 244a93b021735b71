// The application view of the main window, with the wallet dialog that "wallet-open" shows.
// The tab column's menus are registered once, when it first renders.

import { useState, type ReactNode } from "react";
import { WalletHost } from "../wallet/WalletHost.page";
import { AppLayout } from "./AppLayout";
import { MainBase } from "./MainBase.page";
import { MainPage } from "./MainPage";
import { registerMenus } from "./menus.page";

export function App() {
  useState(() => {
    registerMenus();
    return true;
  });
  return (
    <>
      <AppLayout Main={MainFrame} />
      <WalletHost />
    </>
  );
}

function MainFrame({ banner }: { banner: ReactNode }) {
  return (
    <MainBase>
      {banner}
      <MainPage />
    </MainBase>
  );
}
