// The image button of the conversation toolbar and its send preview (also reached by paste,
// drop and screen clip).

import type { ReactNode } from "react";
import type { ConversationContext } from "../chat/screen/conversation_context";

export function ImageToolbar(_props: { context: ConversationContext }): ReactNode {
  return null;
}
