// The right-hand screen of one open conversation.

import type { ReactNode } from "react";
import type { Channel } from "../../im/model/channel";
import type { ConversationContext } from "./conversation_context";

export type { ConversationContext } from "./conversation_context";

export interface ConversationProps {
  channel: Channel;
  /** A message sequence number to open at; 0 or absent for the newest. */
  initLocateMessageSeq?: number;
  onContext?(conversation: ConversationContext): void;
}

export function Conversation(_props: ConversationProps): ReactNode {
  return null;
}
