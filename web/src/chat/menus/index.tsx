// The conversation's two pop-up menus: one per message, one per sender avatar.

import { useMemo, type ReactNode } from "react";
import { RUZoz } from "../../core/ruzoz";
import type { MessageWrap } from "../../data/message_wrap";
import type { ConversationContext } from "../screen/conversation_context";
import { avatarMenuItems } from "./avatar_menu";
import type { ContextMenuItem } from "./menu_item";
import { PopupMenu, type MenuAnchor } from "./PopupMenu";

export type { MenuAnchor } from "./PopupMenu";
export type { ContextMenuItem } from "./menu_item";

export interface MessageMenuProps {
  context: ConversationContext;
  message: MessageWrap;
  anchor: MenuAnchor;
  onClose(): void;
}

/** The entries every registered provider gives for the message, by ascending sort. */
export function messageMenuItems(
  message: MessageWrap,
  context: ConversationContext,
): ContextMenuItem[] {
  return RUZoz.endpoints.messageContextMenus<ContextMenuItem>(message, context);
}

export function MessageMenu({ context, message, anchor, onClose }: MessageMenuProps): ReactNode {
  const items = useMemo(() => messageMenuItems(message, context), [message, context]);
  if (items.length === 0) return null;
  return <PopupMenu items={items} anchor={anchor} onClose={onClose} testId="message-menu" />;
}

export interface AvatarMenuProps {
  context: ConversationContext;
  uid: string;
  anchor: MenuAnchor;
  onClose(): void;
}

export function AvatarMenu({ context, uid, anchor, onClose }: AvatarMenuProps): ReactNode {
  const items = useMemo(() => avatarMenuItems(uid, context), [uid, context]);
  return <PopupMenu items={items} anchor={anchor} onClose={onClose} testId="avatar-menu" />;
}
