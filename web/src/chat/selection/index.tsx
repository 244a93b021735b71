// The multiple-selection bar shown over the message list.

import type { ReactNode } from "react";
import type { ConversationContext } from "../screen/conversation_context";

export function SelectionBar(_props: { context: ConversationContext }): ReactNode {
  return null;
}
