// What the chat view-model uses of the IM client, the data layer and the application core.
// The page gives the live client's (live_chat_port.ts); tests give a small fake.

import type { ConversationWrap } from "../data/conversation_wrap";
import type { ChannelInfo } from "../im/managers/channel_info";
import type { Conversation, ConversationAction } from "../im/managers/conversation";
import type { Channel } from "../im/model/channel";
import type { Message } from "../im/model/message";
import type { Result } from "../lib/result";
import type { DigestDeps } from "./digest";

export type Unsubscribe = () => void;

export interface ChatPort extends DigestDeps {
  isConnected(): boolean;
  /** Called with true every time the link becomes connected. */
  onConnected(listener: () => void): Unsubscribe;
  /** The conversation manager's synchronisation (store first, then the server). */
  syncConversations(): Promise<Result<Conversation[]>>;
  onConversation(
    listener: (conversation: Conversation, action: ConversationAction) => void,
  ): Unsubscribe;
  notifyConversation(conversation: Conversation, action: ConversationAction): void;
  onChannelInfo(listener: (info: ChannelInfo) => void): Unsubscribe;
  /** The message-delete listeners of the application core: `last` is the one now shown last. */
  onMessageDeleted(listener: (deleted: Message, last: Message | undefined) => void): Unsubscribe;
  wrap(conversation: Conversation): ConversationWrap;
  /** Masks prohibited words. */
  filterText(text: string): string;
  /** The tab column's menus (their unread badges). */
  refreshMenus(): void;
  /** POST message/offset: the server forgets the messages up to the last one's sequence. */
  clearOffset(conversation: Conversation): Promise<void>;
  /** The `clearChannelMessages` endpoint: the open conversation, if it is this one, empties. */
  clearChannelMessages(channel: Channel): void;
  /** Removes the channel's messages from the local store. */
  deleteStoredMessages(channel: Channel): Promise<void>;
}
