// The message menu over the page's registry of message-menu providers.

import { useMemo, type ReactNode } from "react";
import { RUZoz } from "../../core/ruzoz";
import type { MessageWrap } from "../../data/message_wrap";
import type { ConversationContext } from "../screen/conversation_context";
import { MessageMenu } from "./ConversationMenus";
import type { ContextMenuItem } from "./menu_item";
import type { MenuAnchor } from "./PopupMenu";

export interface PageMessageMenuProps {
  context: ConversationContext;
  message: MessageWrap;
  anchor: MenuAnchor;
  onClose(): void;
}

export function PageMessageMenu({
  context,
  message,
  anchor,
  onClose,
}: PageMessageMenuProps): ReactNode {
  const items = useMemo(
    () => RUZoz.endpoints.messageContextMenus<ContextMenuItem>(message, context),
    [message, context],
  );
  return <MessageMenu items={items} anchor={anchor} onClose={onClose} />;
}
