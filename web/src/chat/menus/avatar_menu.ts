// The sender-avatar menu: "@TA" mentions the person by the title of their channel information
// (nothing while it is unknown); "查看用户信息" opens the user card.

import type { ConversationContext } from "../screen/conversation_context";
import type { ContextMenuItem } from "./menu_item";

export function avatarMenuItems(uid: string, context: ConversationContext): ContextMenuItem[] {
  return [
    {
      title: "@TA",
      onClick: () => {
        const title = context.personInfo(uid)?.title;
        if (title) context.messageInputContext().addMention(uid, title);
      },
    },
    { title: "查看用户信息", onClick: () => context.showUser(uid) },
  ];
}
