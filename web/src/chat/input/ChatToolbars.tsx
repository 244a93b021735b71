// The toolbar row: whatever the chat-toolbar registry holds for this conversation, in order.

import { Fragment, type ReactNode } from "react";
import { RUZoz } from "../../core/ruzoz";
import type { ConversationContext } from "../screen/conversation_context";

export function ChatToolbars({ context }: { context: ConversationContext }): ReactNode {
  const items = RUZoz.endpoints.chatToolbars<ReactNode>(context);
  return (
    <div data-testid="chat-toolbars" className="flex items-center gap-1">
      {items.map((item, i) => (
        <Fragment key={i}>{item}</Fragment>
      ))}
    </div>
  );
}
