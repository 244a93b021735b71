// The toolbar row over the page's chat-toolbar registry.

import type { ReactNode } from "react";
import { RUZoz } from "../../core/ruzoz";
import type { ConversationContext } from "../screen/conversation_context";
import { ChatToolbars } from "./ChatToolbars";

export function PageChatToolbars({ context }: { context: ConversationContext }): ReactNode {
  return <ChatToolbars items={RUZoz.endpoints.chatToolbars<ReactNode>(context)} />;
}
