// What the chat view-model uses of the IM client, the data layer and the application core.
// The page gives the live client's (live_chat_port.page.ts); tests give a small fake.

import type { ConversationWrap } from "../data/conversation_wrap";
import type { Conversation } from "../im/managers/conversation";
import type { Channel } from "../im/model/channel";
import type { Message } from "../im/model/message";
import type { ImPort } from "../im/port";
import type { DigestDeps } from "./digest";

export type Unsubscribe = () => void;

/** The list's slice of the IM client: the link status, the conversations, channel information. */
export type ListIm = Pick<
  ImPort,
  | "getChannelInfo"
  | "status"
  | "onStatus"
  | "syncConversations"
  | "notifyConversationListeners"
  | "addConversationListener"
  | "removeConversationListener"
  | "addChannelInfoListener"
  | "removeChannelInfoListener"
>;

export interface ChatPort extends DigestDeps {
  im: ListIm;
  /** The message-delete listeners of the application core: `last` is the one now shown last. */
  onMessageDeleted(listener: (deleted: Message, last: Message | undefined) => void): Unsubscribe;
  wrap(conversation: Conversation): ConversationWrap;
  /** The tab column's menus (their unread badges). */
  refreshMenus(): void;
  /** POST message/offset: the server forgets the messages up to the last one's sequence. */
  clearOffset(conversation: Conversation): Promise<void>;
  /** The `clearChannelMessages` endpoint: the open conversation, if it is this one, empties. */
  clearChannelMessages(channel: Channel): void;
  /** Removes the channel's messages from the local store. */
  deleteStoredMessages(channel: Channel): Promise<void>;
}
