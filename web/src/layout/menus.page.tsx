// The tab column's menus ("会话", "通讯录") and the routes they show, registered once when the
// application view first renders.

import { MessageCircle, Users } from "lucide-react";
import { RUZoz } from "../core/ruzoz";
import { EndpointCategory, EndpointID } from "../core/endpoint_manager";
import { REDAD } from "../im/client";
import { ChannelTypeLive } from "../im/model/channel";
import type { Conversation } from "../im/managers/conversation";
import { ChatPage } from "./chat_page/ChatPage";
import { ContactsPlaceholder } from "./ContactsPlaceholder";

/** The chat menu's badge: every unread message except those of live rooms. */
export function chatBadge(conversations: readonly Conversation[]): number {
  let sum = 0;
  for (const c of conversations) if (c.channel.channelType !== ChannelTypeLive) sum += c.unread;
  return sum;
}

/** Once per page: the chat menu's endpoint tells that it ran. */
export function registerMenus(): void {
  if (RUZoz.endpointManager.get(EndpointID.menusPrefix + "chat")) return;
  const client = REDAD.shared();
  // the badge leaves out the live rooms, whose conversations change with each of their messages
  // (dozens a second in a busy room): those leave the tab column as it was
  client.conversationManager.addConversationListener((conversation) => {
    if (conversation.channel.channelType !== ChannelTypeLive) RUZoz.menus.refresh();
  });
  RUZoz.endpointManager.setMethod("menus.friendapply.change", () => RUZoz.menus.refresh(), {
    category: EndpointCategory.friendApplyDataChange,
  });

  RUZoz.menus.register(
    "chat",
    () => ({
      id: "chat",
      routePath: "/",
      title: "会话",
      icon: <MessageCircle size={22} strokeWidth={1.8} />,
      selectedIcon: (
        <MessageCircle size={22} strokeWidth={2.2} fill="currentColor" fillOpacity={0.18} />
      ),
      badge: chatBadge(client.conversationManager.conversations),
    }),
    1000,
  );
  if (RUZoz.loginInfo.isLogined()) {
    RUZoz.shared.friendApplys.setFriendApplysUnreadCount().catch(() => {});
  }
  RUZoz.menus.register(
    "contacts",
    () => ({
      id: "contacts",
      routePath: "/contacts",
      title: "通讯录",
      icon: <Users size={22} strokeWidth={1.8} />,
      selectedIcon: <Users size={22} strokeWidth={2.2} fill="currentColor" fillOpacity={0.18} />,
      badge: RUZoz.shared.friendApplys.getFriendApplysUnreadCount(),
    }),
    4000,
  );
  RUZoz.route.register("/", () => <ChatPage />);
  // The contacts module replaces this page with its list when it is there.
  if (RUZoz.route.get("/contacts") === undefined) {
    RUZoz.route.register("/contacts", () => <ContactsPlaceholder />);
  }
}
