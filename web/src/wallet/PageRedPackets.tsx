// The red-envelope card and toolbar button as the page registers them, with the page's wallet
// services.

import type { CellProps, ConversationContext } from "../chat";
import { pageWalletServices } from "./wallet_services.page";
import { RedPacketCell } from "./RedPacketCell";
import { RedPacketToolbar } from "./RedPacketToolbar";
import { WalletServicesContext } from "./wallet_services";

export function PageRedPacketCell(props: CellProps) {
  return (
    <WalletServicesContext.Provider value={pageWalletServices()}>
      <RedPacketCell {...props} />
    </WalletServicesContext.Provider>
  );
}

export function PageRedPacketToolbar({ context }: { context: ConversationContext }) {
  return (
    <WalletServicesContext.Provider value={pageWalletServices()}>
      <RedPacketToolbar conversationContext={context} />
    </WalletServicesContext.Provider>
  );
}
