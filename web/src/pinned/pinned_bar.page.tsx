// The pinned bar as the conversation screen places it, over the page's service.

import { RUZoz } from "../core/ruzoz";
import type { Channel } from "../im/model/channel";
import { pageDisplayName, pagePinnedService } from "./pinned_service.page";
import { PinnedMessageBar } from "./PinnedMessageBar";

export interface PinnedBarParams {
  channel: Channel;
  onMessageClick(messageId: string, messageSeq: number): void;
  onPinnedMessageScroll?(): void;
}

export function PagePinnedBar(params: PinnedBarParams) {
  const self = RUZoz.loginInfo.uid ?? "";
  return (
    <PinnedMessageBar
      {...params}
      service={pagePinnedService()}
      nameOf={pageDisplayName}
      selfName={() => (self ? pageDisplayName(self, params.channel) : "")}
    />
  );
}
