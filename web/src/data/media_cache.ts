// Where a message's media lie in the media cache: the store's reader attaches the record to the
// messages it gives, and the wraps read it from there.

import type { Message } from "../im/model/message";

/** Where a message's media lie in the cache; attached to messages read from the store. */
export interface MediaCacheRecord {
  localPath: string | null;
  thumbPath: string | null;
  mediaStatus: string | null;
}

/** A message read from the store, with where its media lie in the cache. */
export type StoredMessage = Message & { __mediaCache?: MediaCacheRecord };

/** The media cache record attached to a message read from the store, if any. */
export function mediaCacheOf(message: Message): MediaCacheRecord | undefined {
  return (message as StoredMessage).__mediaCache;
}
