// The data layer's view of the page's IM client.

import { REDAD } from "../im/client";
import { ConversationAction, type Conversation } from "../im/managers/conversation";
import type { ImPort } from "./im_port";

export function redadPort(client: REDAD = REDAD.shared()): ImPort {
  const channels = client.channelManager;
  const chat = client.chatManager;
  const conversations = client.conversationManager;
  return {
    loginUID: () => client.config.uid ?? "",
    getMessageContent: (type) => client.getMessageContent(type),
    getChannelInfo: (channel) => channels.getChannelInfo(channel),
    setChannleInfoForCache: (info) => channels.setChannleInfoForCache(info),
    notifyChannelInfoListeners: (info) => channels.notifyListeners(info),
    addChannelInfoListener: (l) => channels.addListener(l),
    removeChannelInfoListener: (l) => channels.removeListener(l),
    addMessageListener: (l) => chat.addMessageListener(l),
    removeMessageListener: (l) => chat.removeMessageListener(l),
    addMessageStatusListener: (l) => chat.addMessageStatusListener(l),
    removeMessageStatusListener: (l) => chat.removeMessageStatusListener(l),
    addCMDListener: (l) => chat.addCMDListener(l),
    removeCMDListener: (l) => chat.removeCMDListener(l),
    conversations: () => conversations.conversations,
    findConversation: (channel) => conversations.findConversation(channel),
    removeConversation: (channel) => conversations.removeConversation(channel),
    addConversation: (conversation: Conversation) => {
      // The manager keeps its own index, so a conversation enters through it; the announcement
      // of the empty entry is followed by one of the filled one.
      const entry = conversations.createEmptyConversation(conversation.channel);
      entry.unread = conversation.unread;
      entry.timestamp = conversation.timestamp;
      entry.lastMessage = conversation.lastMessage;
      entry.extra = conversation.extra;
      entry.remoteExtra = conversation.remoteExtra;
      conversations.notifyConversationListeners(entry, ConversationAction.update);
    },
    notifyConversationListeners: (c, action) =>
      conversations.notifyConversationListeners(c, action),
  };
}
