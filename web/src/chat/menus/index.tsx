// The conversation's two pop-up menus: one per message, one per sender avatar.

import type { ReactNode } from "react";
import type { MessageWrap } from "../../data/message_wrap";
import type { ConversationContext } from "../screen/conversation_context";

/** The mouse position the menu opens at. */
export interface MenuAnchor {
  x: number;
  y: number;
}

export interface MessageMenuProps {
  context: ConversationContext;
  message: MessageWrap;
  anchor: MenuAnchor;
  onClose(): void;
}

export function MessageMenu(_props: MessageMenuProps): ReactNode {
  return null;
}

export interface AvatarMenuProps {
  context: ConversationContext;
  uid: string;
  anchor: MenuAnchor;
  onClose(): void;
}

export function AvatarMenu(_props: AvatarMenuProps): ReactNode {
  return null;
}
