// TEMP mount of the conversation screen until the chat page lands: the right-hand route shows
// the conversation that `showConversation` opens.

import { useEffect, useState, type ReactNode } from "react";
import { Conversation } from "../chat/screen";
import { RUZoz } from "../core/ruzoz";
import { REDAD } from "../im/client";
import { Channel } from "../im/model/channel";
import { registerAppContents } from "../im/model/content_manager";

let prepared = false;

export function TempChatColumn() {
  const [page, setPage] = useState<ReactNode>(null);
  useEffect(() => {
    if (!prepared) {
      prepared = true;
      registerAppContents(REDAD.shared().messageContentManager);
      void REDAD.shared().conversationManager.sync();
    }
    RUZoz.routeRight.setReplaceToRoot((element) => setPage(element));
    RUZoz.endpoints.setConversationPage(({ channel, viewKey, locateMessageSeq }) => (
      <Conversation
        key={viewKey}
        channel={new Channel(channel.channelID, channel.channelType)}
        initLocateMessageSeq={locateMessageSeq}
      />
    ));
  }, []);
  return (
    <section className="flex min-w-0 flex-1 flex-col border-l border-[var(--vn-border)]">
      {page}
    </section>
  );
}
