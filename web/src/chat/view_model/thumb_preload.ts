// The shown images that have no local file yet, queued for download at normal priority (behind
// the ones the reader opens); each arrival is told to the sync manager, which passes it on to the
// open conversation as an `image_done` event.

import type { MessageImage } from "../../im/model/contents/media";
import type { ChatWrap } from "./chat_wrap";
import { isImage } from "./live_updates";
import type { ConversationVMDeps } from "./ports";

export type ThumbPreloadDeps<W extends ChatWrap> = Pick<
  ConversationVMDeps<W>,
  "downloads" | "imageURL" | "token" | "sync"
>;

/** Queues the images of `wraps` without local files, under the local conversation id. */
export function queueMissingImages<W extends ChatWrap>(
  wraps: readonly W[],
  conversationId: string,
  deps: ThumbPreloadDeps<W>,
): void {
  for (const wrap of wraps) {
    if (!isImage(wrap) || wrap.localPath || wrap.thumbPath) continue;
    const content = wrap.content as MessageImage;
    const url = content.url || content.remoteUrl;
    const id = wrap.messageID || wrap.clientMsgNo;
    if (!url || !id) continue;
    deps.downloads.enqueue({
      messageId: id,
      url: deps.imageURL(url),
      currentLocalPath: wrap.localPath ?? null,
      token: deps.token(),
      priority: false,
      onDone: (paths) =>
        deps.sync.notifyImageDone(conversationId, id, paths.local_path, paths.thumb_path),
    });
  }
}
