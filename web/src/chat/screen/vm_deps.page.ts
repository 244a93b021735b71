// The conversation view-model's services: the main window's own objects.

import { RUZoz } from "../../core/ruzoz";
import { dataLayer } from "../../core/data_source_module";
import { markChannelInfoFresh } from "../../data/channel_info_queue";
import { MessageWrap } from "../../data/message_wrap";
import { consoleLogger } from "../../lib/log";
import { CacheService } from "../../services/cache/cache_service";
import { DownloadQueue } from "../../services/images/download_queue";
import type { SendQueue } from "../../services/sync/send_queue";
import { TypingManager } from "../../services/typing/typing_manager";
import { ProhibitwordsService } from "../../services/words/prohibit_words_service";
import type { ConversationVMDeps } from "../view_model/ports";
import { onClearChannelMessages } from "./clear_endpoint";

export function pageConversationVMDeps(): ConversationVMDeps<MessageWrap> {
  const data = dataLayer();
  return {
    wrap: (message, media) =>
      new MessageWrap(
        message,
        media && {
          local_path: media.localPath,
          thumb_path: media.thumbPath,
          media_status: media.mediaStatus,
        },
      ),
    im: data.im,
    provider: data.conversationProvider,
    store: CacheService.shared,
    sync: data.syncManager,
    downloads: DownloadQueue.shared,
    typing: TypingManager.shared,
    images: RUZoz.showImages,
    // every conversation of the page shows its messages as MessageWrap
    sendQueue: data.sendQueue as SendQueue<MessageWrap>,
    subscribers: (channel, page) => data.channelDataSource.subscribers(channel, page),
    onClearChannelMessages: (handler) =>
      onClearChannelMessages(RUZoz.endpointManager, handler, (channel) =>
        data.sendQueue.clearChannel(channel),
      ),
    notifyMessageDeleted: (deleted, last) =>
      RUZoz.shared.notifyMessageDeleteListener(deleted, last),
    markChannelInfoFresh,
    imageURL: (path) => RUZoz.dataSource.commonDataSource?.getImageURL(path) ?? path,
    token: () => RUZoz.loginInfo.token ?? null,
    filterText: (text) => ProhibitwordsService.shared.filter(text),
    pageSize: RUZoz.config.pageSizeOfMessage,
    timers: {
      now: () => Date.now(),
      setTimeout: (fn, ms) => setTimeout(fn, ms),
      clearTimeout: (handle) => clearTimeout(handle as ReturnType<typeof setTimeout>),
    },
    logger: consoleLogger("[ConversationVM]"),
  };
}
