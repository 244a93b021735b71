// The wallet dialog of the application view: opened by the event "wallet-open" (the settings
// drawer's "钱包", the wallet tab).

import { useEffect, useState } from "react";
import { RUZoz } from "../core/ruzoz";
import { pageWalletServices } from "./wallet_services.page";
import { WalletModal } from "./WalletModal";
import { WalletServicesContext } from "./wallet_services";

export function WalletHost() {
  const [open, setOpen] = useState(false);
  useEffect(() => {
    const show = () => setOpen(true);
    RUZoz.mittBus.on("wallet-open", show);
    return () => RUZoz.mittBus.off("wallet-open", show);
  }, []);
  return (
    <WalletServicesContext.Provider value={pageWalletServices()}>
      <WalletModal open={open} onOpenChange={setOpen} />
    </WalletServicesContext.Provider>
  );
}
