// The conversation's two pop-up menus as the screen places them: one per message (over the
// page's registry of message-menu providers), one per sender avatar.

export type { MenuAnchor } from "./PopupMenu";
export type { ContextMenuItem } from "./menu_item";
export { AvatarMenu, type AvatarMenuProps } from "./ConversationMenus";
export {
  PageMessageMenu as MessageMenu,
  type PageMessageMenuProps as MessageMenuProps,
} from "./message_menu.page";
