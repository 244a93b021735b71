// The page's IM client singleton as the one interface.

import { REDAD } from "./client";
import type { ImPort, StatusListener } from "./port";

export function clientPort(client: () => REDAD = () => REDAD.shared()): ImPort {
  const chat = () => client().chatManager;
  const channels = () => client().channelManager;
  const conversations = () => client().conversationManager;
  return {
    loginUID: () => client().config.uid ?? "",
    connect(uid, token) {
      const im = client();
      im.config.uid = uid;
      im.config.token = token;
      im.connect();
    },
    disconnect: () => client().disconnect(),
    setAddressSource(source) {
      client().config.provider.connectAddrCallback = (continuation) =>
        source().then((addr) => {
          if (addr) continuation(addr);
        });
    },
    setDeviceId(id) {
      // Client message numbers carry the device record's number.
      const n = Number(id);
      if (/^\d+$/.test(id) && Number.isSafeInteger(n)) client().config.clientMsgDeviceId = n;
    },
    status: () => client().connectManager.status,
    onStatus(listener) {
      const manager = client().connectManager;
      const forward: StatusListener = (status, reasonCode) => listener(status, reasonCode);
      manager.addConnectStatusListener(forward);
      return () => manager.removeConnectStatusListener(forward);
    },

    getMessageContent: (type) => client().getMessageContent(type),
    send: (content, channel, setting) => chat().send(content, channel, setting),
    addMessageListener: (l) => chat().addMessageListener(l),
    removeMessageListener: (l) => chat().removeMessageListener(l),
    addMessageStatusListener: (l) => chat().addMessageStatusListener(l),
    removeMessageStatusListener: (l) => chat().removeMessageStatusListener(l),
    addCMDListener: (l) => chat().addCMDListener(l),
    removeCMDListener: (l) => chat().removeCMDListener(l),
    syncMessageExtras: (channel, version) => chat().syncMessageExtras(channel, version),

    getChannelInfo: (channel) => channels().getChannelInfo(channel),
    fetchChannelInfo: (channel) => channels().fetchChannelInfo(channel),
    setChannleInfoForCache: (info) => channels().setChannleInfoForCache(info),
    notifyChannelInfoListeners: (info) => channels().notifyListeners(info),
    addChannelInfoListener: (l) => channels().addListener(l),
    removeChannelInfoListener: (l) => channels().removeListener(l),
    getSubscribes: (channel) => channels().getSubscribes(channel),
    syncSubscribes: (channel) => channels().syncSubscribes(channel),
    setSubscribes: (channel, members) => channels().setSubscribes(channel, members),
    addSubscriberChangeListener: (l) => channels().addSubscriberChangeListener(l),
    removeSubscriberChangeListener: (l) => channels().removeSubscriberChangeListener(l),

    conversations: () => conversations().conversations,
    findConversation: (channel) => conversations().findConversation(channel),
    createEmptyConversation: (channel) => conversations().createEmptyConversation(channel),
    removeConversation: (channel) => conversations().removeConversation(channel),
    mergeConversations: (request) => conversations().merge(request),
    syncConversations: () => conversations().sync({}),
    setOpenConversation: (conversation) => {
      conversations().openConversation = conversation;
    },
    notifyConversationListeners: (c, action) =>
      conversations().notifyConversationListeners(c, action),
    addConversationListener: (l) => conversations().addConversationListener(l),
    removeConversationListener: (l) => conversations().removeConversationListener(l),
    onConversationsDropped: (l) => {
      conversations().addDroppedListener(l);
      return () => conversations().removeDroppedListener(l);
    },

    addTaskListener: (l) => client().taskManager.addListener(l),
    removeTaskListener: (l) => client().taskManager.removeListener(l),
    doneReminders: (ids) => client().reminderManager.done(ids),
  };
}
