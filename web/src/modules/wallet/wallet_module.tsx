// The wallet module: the red-envelope content class, its message cell and the chat toolbar's
// red-envelope button, and the watch over the sends of kept envelopes' cards; the wallet's own
// tab only behind its switch (off: the wallet opens from the settings drawer).

import { Wallet } from "lucide-react";
import type { ConversationContext } from "../../chat/screen/conversation_context";
import type { Module } from "../../core/module_manager";
import { RUZoz } from "../../core/ruzoz";
import { REDAD } from "../../im/client";
import { MessageContentType } from "../../im/model/content_type";
import { MessageRedPacketExt } from "../../im/model/contents/basic";
import { PageRedPacketCell, PageRedPacketToolbar } from "../../wallet/PageRedPackets";
import { watchEnvelopePosts } from "../../wallet/wallet_services.page";

/** The wallet's tab in the tab column. */
export const SHOW_WALLET_TAB = false;

export class WalletModule implements Module {
  constructor(private readonly client: () => REDAD = () => REDAD.shared()) {}

  id(): string {
    return "WalletModule";
  }

  init(): void {
    console.log("【WalletModule】初始化");
    if (SHOW_WALLET_TAB) {
      RUZoz.menus.register(
        "wallet",
        () => ({
          id: "wallet",
          routePath: "/wallet",
          title: "钱包",
          icon: <Wallet size={22} strokeWidth={1.8} />,
          selectedIcon: <Wallet size={22} strokeWidth={2.2} />,
          onPress: () => RUZoz.mittBus.emit("wallet-open"),
        }),
        3000,
      );
    }
    this.client().messageContentManager.register(
      MessageContentType.redPacket,
      () => new MessageRedPacketExt(),
    );
    RUZoz.messageManager.registerCell(MessageContentType.redPacket, PageRedPacketCell);
    // a kept envelope is dropped once any send of its card is taken (the chat's resend too)
    watchEnvelopePosts(this.client().chatManager);
    RUZoz.endpoints.registerChatToolbar(
      "chattoolbar.redpacket",
      (context) => <PageRedPacketToolbar context={context as ConversationContext} />,
      0,
    );
  }
}
