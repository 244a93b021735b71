// The conversation's two pop-up menus: one per message, one per sender avatar.

import { useMemo, type ReactNode } from "react";
import type { ConversationContext } from "../screen/conversation_context";
import { avatarMenuItems } from "./avatar_menu";
import type { ContextMenuItem } from "./menu_item";
import { PopupMenu, type MenuAnchor } from "./PopupMenu";

export interface MessageMenuProps {
  /** The entries the registered providers give for the message, by ascending sort. */
  items: ContextMenuItem[];
  anchor: MenuAnchor;
  onClose(): void;
}

/** No entries, no menu. */
export function MessageMenu({ items, anchor, onClose }: MessageMenuProps): ReactNode {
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
