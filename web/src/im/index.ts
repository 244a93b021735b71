// The IM client: the singleton, its configuration and provider, the managers and their records.

export { REDAD } from "./client";
export { Provider, SDK_VERSION, VnConfig, type ConnectAddrCallback } from "./config";
export * from "./connection/connect_status";
export type { ConnectManager, PacketConsumer } from "./connection/connect_manager";
export type { WebSocketFactory, WebSocketLike } from "./connection/vn_websocket";
export {
  SendOptions,
  type ChatManager,
  type CMDListener,
  type MessageListener,
  type MessageStatusListener,
} from "./chat/chat_manager";
export { EventType, VnEvent, type EventListener, type StreamListener } from "./chat/events";
export type { ReceiptListener, ReceiptManager } from "./chat/receipt_manager";
export { PullMode, SyncMessageOptions } from "./chat/sync_options";
export { BaseTask, MessageTask, TaskManager, TaskStatus } from "./chat/task";
export { ChannelInfo, Subscriber } from "./managers/channel_info";
export type { ChannelManager, FetchOutcome } from "./managers/channel_manager";
export {
  Conversation,
  ConversationAction,
  ConversationExtra,
  type ConversationContext,
} from "./managers/conversation";
export type { ConversationListener, ConversationManager } from "./managers/conversation_manager";
export { Reminder, ReminderType } from "./managers/reminder";
export type { ReminderManager } from "./managers/reminder_manager";
export {
  ListenerState,
  SubscribeConfig,
  SubscribeContext,
  SubscribeOptions,
  type SubscribeListener,
  type SubscribeOption,
} from "./managers/subscriptions";
export * from "./game/game_actions";
