// The chat menu's base entry: "发起群聊" opens the group-creation dialog with an empty channel.

import { MessageSquarePlus } from "lucide-react";
import type { ReactNode } from "react";
import { RUZoz } from "../../core/ruzoz";

export interface ChatMenuEntry {
  title: string;
  icon: ReactNode;
  onClick(): void;
}

export function registerChatMenu(): void {
  RUZoz.shared.chatMenusRegister("chatmenus.startchat", () => {
    const entry: ChatMenuEntry = {
      title: "发起群聊",
      icon: <MessageSquarePlus size={16} className="text-[var(--vn-text)]" />,
      onClick: () => {
        RUZoz.endpoints.organizationalLayer({ channelID: "", channelType: 0 });
      },
    };
    return entry;
  });
}
