// The pinned-message module: the message menu's pin entry, the pinned-message commands and the
// bar the conversation screen places above its messages.

import type { Module } from "../../core/module_manager";
import { EndpointCategory, EndpointID } from "../../core/endpoint_manager";
import { RUZoz } from "../../core/ruzoz";
import type { MessageWrap } from "../../data/message_wrap";
import { REDAD } from "../../im/client";
import { CMDContent } from "../../im/model/contents/basic";
import {
  PagePinnedBar,
  PINNED_MENU_SORT,
  pagePinnedService,
  pinnedMenuEntry,
  type PinnedBarParams,
} from "../../pinned";
import { showToast } from "../../ui/toast";

const PINNED_COMMANDS: readonly string[] = ["syncPinnedMessage", "pinnedMessageSync"];

export class PinnedModule implements Module {
  constructor(private readonly client: () => REDAD = () => REDAD.shared()) {}

  id(): string {
    return "PinnedModule";
  }

  init(): void {
    console.log("【PinnedModule】初始化");
    const service = pagePinnedService();
    const entry = pinnedMenuEntry(service, (text) => showToast("error", text));
    RUZoz.endpoints.registerMessageContextMenus(
      "contextmenus.pinned",
      (message, context) => entry(message as MessageWrap, context as { hideContextMenus(): void }),
      PINNED_MENU_SORT,
    );
    this.client().chatManager.addCMDListener((message) => {
      const content = message.content;
      if (content instanceof CMDContent && PINNED_COMMANDS.includes(content.cmd))
        service.handlePinnedMessageSync(message);
    });
    RUZoz.endpointManager.setMethod(
      EndpointID.pinnedMessageBar,
      (param) => {
        const p = param as PinnedBarParams;
        return <PagePinnedBar key={p.channel.getChannelKey()} {...p} />;
      },
      { category: EndpointCategory.pinnedMessageBar },
    );
  }
}
