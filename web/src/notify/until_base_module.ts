// TEMPORARY, until the base module's message listener lands: announces every non-command
// message the page's IM client passes on. Removed once the base module calls notifyForMessage.

import { REDAD } from "../im/client";
import { MessageContentType } from "../im/model/content_type";
import { notifyForMessage } from ".";

export function announceMessagesUntilBaseModule(): void {
  REDAD.shared().chatManager.addMessageListener((message) => {
    if (message.contentType !== MessageContentType.cmd) notifyForMessage(message);
  });
}
