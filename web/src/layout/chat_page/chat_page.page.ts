// What the chat tab's list column takes of the page: the conversation list's port and watch, the
// row menu's actions, the "+" menu's entries that modules register, and opening a conversation
// on the right.

import { useMemo } from "react";
import { channelSettingManager } from "../../channel_settings";
import type { ChatPort } from "../../conversation_list/chat_port";
import type { ListWatch } from "../../conversation_list/ConversationList";
import { liveChatPort } from "../../conversation_list/live_chat_port.page";
import { liveListWatch } from "../../conversation_list/live_list_watch";
import { rowActions, type RowActions } from "../../conversation_list/row_actions";
import { dataLayer } from "../../core/data_source_module";
import type { ChannelRef } from "../../core/im_link";
import { RUZoz } from "../../core/ruzoz";
import { showToast } from "../../ui/toast";
import type { ChatMenu } from "./ChatMenusPopover";

export interface ChatPageServices {
  port: ChatPort;
  watch: ListWatch;
  actions: RowActions;
  /** The "+" menu's entries, read when it opens. */
  chatMenus(): ChatMenu[];
  showConversation(channel: ChannelRef): void;
}

/** Made once for the chat page. */
export function useChatPageServices(): ChatPageServices {
  return useMemo(
    () => ({
      port: liveChatPort(),
      watch: liveListWatch(),
      actions: rowActions({
        settings: channelSettingManager,
        deleteConversation: (channel) =>
          dataLayer().conversationProvider.deleteConversation(channel),
        toast: (type, title) => showToast(type, title),
      }),
      chatMenus: () => RUZoz.shared.chatMenus<ChatMenu>(undefined),
      showConversation: (channel) => RUZoz.endpoints.showConversation(channel),
    }),
    [],
  );
}
