// The chat view-model's port over the page's IM client, data layer and application core.

import { RUZoz } from "../core/ruzoz";
import { EndpointID } from "../core/endpoint_manager";
import { ConversationWrap } from "../data/conversation_wrap";
import { requestChannelInfo } from "../data/channel_info_queue";
import { REDAD } from "../im/client";
import { clientPort } from "../im/page_port";
import { ProhibitwordsService } from "../services/words/prohibit_words_service";
import { CacheService } from "../services/cache/cache_service";
import { channelToConvId } from "../services/cache/conversions";
import { dataLayer } from "../core/data_source_module";
import type { Message } from "../im/model/message";
import type { ChatPort } from "./chat_port";

export function liveChatPort(client: () => REDAD = () => REDAD.shared()): ChatPort {
  return {
    selfUid: () => RUZoz.loginInfo.uid ?? "",
    im: clientPort(client),
    requestChannelInfo: (channel) => requestChannelInfo(channel),
    onMessageDeleted(listener) {
      const relay = (deleted: unknown, last: unknown) =>
        listener(deleted as Message, last as Message | undefined);
      RUZoz.shared.addMessageDeleteListener(relay);
      return () => RUZoz.shared.removeMessageDeleteListener(relay);
    },
    wrap: (conversation) => new ConversationWrap(conversation),
    filterText: (text) => ProhibitwordsService.shared.filter(text),
    refreshMenus: () => RUZoz.menus.refresh(),
    clearOffset: (conversation) =>
      dataLayer().conversationProvider.clearConversationMessages(conversation),
    clearChannelMessages: (channel) =>
      void RUZoz.endpointManager.invoke(EndpointID.clearChannelMessages, channel),
    deleteStoredMessages: (channel) =>
      CacheService.shared.deleteMessagesByConversation(channelToConvId(channel)),
  };
}
