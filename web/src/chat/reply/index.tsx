// The bar above the input while a reply target is set.

import type { ReactNode } from "react";
import type { MessageWrap } from "../../data/message_wrap";
import type { ConversationContext } from "../screen/conversation_context";

export interface ReplyBarProps {
  context: ConversationContext;
  message: MessageWrap;
  onClose(): void;
}

export function ReplyBar(_props: ReplyBarProps): ReactNode {
  return null;
}
