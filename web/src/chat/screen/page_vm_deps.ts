// The page's own services for the conversation view-model (the main window's singletons).

import { RUZoz } from "../../core/ruzoz";
import { REDAD } from "../../im/client";
import { markChannelInfoFresh } from "../../data/channel_info_queue";
import type { MessageWrap } from "../../data/message_wrap";
import { consoleLogger } from "../../lib/log";
import { CacheService } from "../../services/cache/cache_service";
import { dataLayer } from "../../core/data_source_module";
import type { SendQueue } from "../../services/sync/send_queue";
import { DownloadQueue } from "../../services/images/download_queue";
import { TypingManager } from "../../services/typing/typing_manager";
import { ProhibitwordsService } from "../../services/words/prohibit_words_service";
import type { ConversationVMDeps } from "../view_model/ports";
import { buildConversationVMDeps, type AckPacket } from "./vm_deps";

const log = consoleLogger("[ConversationVM]");

export function pageConversationVMDeps(): ConversationVMDeps<MessageWrap> {
  const client = REDAD.shared();
  const data = dataLayer();
  const channels = client.channelManager;
  const chat = client.chatManager;
  return buildConversationVMDeps({
    // every conversation of the page shows its wraps as MessageWrap
    sendQueue: data.sendQueue as SendQueue<MessageWrap>,
    chat: {
      send: (content, channel, setting) => chat.send(content, channel, setting),
      addMessageListener: (l) => chat.addMessageListener(l),
      removeMessageListener: (l) => chat.removeMessageListener(l),
      addMessageStatusListener: (l: (ack: AckPacket) => void) => chat.addMessageStatusListener(l),
      removeMessageStatusListener: (l: (ack: AckPacket) => void) =>
        chat.removeMessageStatusListener(l),
      addCMDListener: (l) => chat.addCMDListener(l),
      removeCMDListener: (l) => chat.removeCMDListener(l),
      syncMessageExtras: (channel, version) => chat.syncMessageExtras(channel, version),
    },
    conversations: client.conversationManager,
    channels: {
      getChannelInfo: (c) => channels.getChannelInfo(c),
      fetchChannelInfo: (c) => channels.fetchChannelInfo(c),
      setChannleInfoForCache: (info) => channels.setChannleInfoForCache(info),
      notifyListeners: (info) => channels.notifyListeners(info),
      getSubscribes: (c) => channels.getSubscribes(c),
      syncSubscribes: (c) => channels.syncSubscribes(c),
      addSubscriberChangeListener: (l) => channels.addSubscriberChangeListener(l),
      removeSubscriberChangeListener: (l) => channels.removeSubscriberChangeListener(l),
      setSubscribersCache: (c, members) => channels.setSubscribes(c, members),
    },
    tasks: {
      addListener: (l) => client.taskManager.addListener(l),
      removeListener: (l) => client.taskManager.removeListener(l),
    },
    reminders: client.reminderManager,
    provider: data.conversationProvider,
    subscribers: (channel, params) => data.channelDataSource.subscribers(channel, params),
    store: CacheService.shared,
    sync: data.syncManager,
    downloads: DownloadQueue.shared,
    typing: TypingManager.shared,
    images: {
      addImage: (entry) => RUZoz.showImages.addImage({ ...entry }),
      addImages: (list, channelId) =>
        RUZoz.showImages.addImages(
          list.map((e) => ({ ...e })),
          channelId,
        ),
      setChannelImages: (channelId, list) =>
        RUZoz.showImages.setChannelImages(
          channelId,
          list.map((e) => ({ ...e })),
        ),
      deleteChannelImages: (channelId, seq) => RUZoz.showImages.deleteChannelImages(channelId, seq),
    },
    setEndpoint: (sid, handler) => {
      RUZoz.endpointManager.setMethod(sid, handler);
      return () => {
        if (RUZoz.endpointManager.get(sid)?.handler === handler)
          RUZoz.endpointManager.removeMethod(sid);
      };
    },
    notifyMessageDeleted: (deleted, last) =>
      RUZoz.shared.notifyMessageDeleteListener(deleted, last),
    markChannelInfoFresh,
    avatarUser: (uid) => RUZoz.shared.avatarUser(uid),
    imageURL: (path) => RUZoz.dataSource.commonDataSource?.getImageURL(path) ?? path,
    token: () => RUZoz.loginInfo.token ?? null,
    filterText: (text) => ProhibitwordsService.shared.filter(text),
    pageSize: RUZoz.config.pageSizeOfMessage,
    timers: {
      now: () => Date.now(),
      setTimeout: (fn, ms) => setTimeout(fn, ms),
      clearTimeout: (handle) => clearTimeout(handle as ReturnType<typeof setTimeout>),
    },
    logger: log,
  });
}
