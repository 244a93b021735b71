// The IM client: one instance per page (`REDAD.shared()`) that creates and holds every manager.
// The conversation manager registers its message listener while the client is created, so the
// conversation list is up to date before any listener of the application runs.

import { ChatManager } from "./chat/chat_manager";
import { StreamManager, VnEventManager } from "./chat/events";
import { ReceiptManager } from "./chat/receipt_manager";
import { TaskManager } from "./chat/task";
import { VnConfig } from "./config";
import { ConnectManager, type ConnectManagerOptions } from "./connection/connect_manager";
import { ChannelManager } from "./managers/channel_manager";
import { ChannelInfo } from "./managers/channel_info";
import { ConversationManager } from "./managers/conversation_manager";
import { ReminderManager } from "./managers/reminder_manager";
import type { SubscribeListener, SubscribeOption, SubscribeTarget } from "./managers/subscriptions";
import { Channel, ChannelTypePerson } from "./model/channel";
import {
  MessageContentManager,
  registerBuiltinContents,
  type ContentFactory,
} from "./model/content_manager";
import { isSystemMessage } from "./model/content_type";
import { MessageText } from "./model/contents/basic";
import { Message } from "./model/message";
import { MediaMessageContent, MessageContent } from "./model/message_content";
import { registerModelContext } from "./model/model_context";
import type { SecurityManager } from "./security/security_manager";

class PlainMediaContent extends MediaMessageContent {}
class PlainContent extends MessageContent {}

export class REDAD {
  private static instance: REDAD | undefined;

  readonly config: VnConfig;
  readonly taskManager: TaskManager;
  readonly messageContentManager: MessageContentManager;
  readonly connectManager: ConnectManager;
  readonly chatManager: ChatManager;
  readonly channelManager: ChannelManager;
  readonly conversationManager: ConversationManager;
  readonly securityManager: SecurityManager;
  readonly reminderManager: ReminderManager;
  readonly receiptManager: ReceiptManager;
  readonly eventManager: VnEventManager;
  readonly streamManager: StreamManager;
  private readonly unregisterModel: () => void;

  /** The page's one client, created on first use. */
  static shared(): REDAD {
    REDAD.instance ??= new REDAD();
    return REDAD.instance;
  }

  /**
   * A client of its own (tests and benchmarks); `shared()` is the page's. The configuration may
   * be adjusted by `configure` before any manager reads it.
   */
  constructor(configure?: (config: VnConfig) => void, options: ConnectManagerOptions = {}) {
    this.config = new VnConfig();
    configure?.(this.config);
    const config = this.config;
    const log = config.logger;
    this.taskManager = new TaskManager();
    this.messageContentManager = new MessageContentManager();
    this.connectManager = new ConnectManager(config, options);
    this.eventManager = new VnEventManager();
    this.channelManager = new ChannelManager(
      config.provider,
      () => config.uid ?? "",
      (packet) => {
        const sent = this.connectManager.sendPacket(packet);
        if (!sent.ok) log.error("发送失败", sent.error);
      },
      log,
    );
    this.chatManager = new ChatManager(
      config,
      this.connectManager,
      this.messageContentManager,
      this.taskManager,
      this.eventManager,
      (message) => this.channelManager.notifySubscribeIfNeed(message),
    );
    this.connectManager.attach(this.chatManager, this.channelManager);
    this.conversationManager = new ConversationManager(
      config.provider,
      {
        loginUID: () => config.uid ?? "",
        channelInfo: (channel) => this.channelManager.getChannelInfo(channel),
      },
      log,
    );
    this.chatManager.addMessageListener((message) => this.conversationManager.onMessage(message));
    this.securityManager = config.securityManager;
    this.reminderManager = new ReminderManager(config.provider, this.conversationManager, log);
    this.conversationManager.afterSync = () => {
      this.reminderManager.giveKnownReminders();
      void this.reminderManager.sync();
    };
    this.conversationManager.afterMerge = (added) =>
      void this.reminderManager.syncChannels(added.map((c) => c.channel));
    this.receiptManager = new ReceiptManager(config.provider, log);
    this.receiptManager.start(config.receiptFlushInterval);
    this.streamManager = new StreamManager();
    registerBuiltinContents(this.messageContentManager);
    this.unregisterModel = registerModelContext({
      selfUid: () => config.uid ?? "",
      displayName: (uid) => this.displayNameOf(uid),
    });
  }

  /** Stops the client's timers and link (tests and benchmarks; the page's client lives on). */
  destroy(): void {
    this.connectManager.disconnect();
    this.chatManager.stop();
    this.receiptManager.stop();
    this.unregisterModel();
  }

  register(type: number, factory: ContentFactory): void {
    this.messageContentManager.register(type, factory);
  }

  registerFactor(factory: ContentFactory): void {
    this.messageContentManager.registerFactor(factory);
  }

  getMessageContent(type: number): MessageContent {
    return this.messageContentManager.getMessageContent(type);
  }

  isSystemMessage(type: number): boolean {
    return isSystemMessage(type);
  }

  connect(): void {
    this.connectManager.connect();
  }

  disconnect(): void {
    this.connectManager.disconnect();
  }

  onSubscribe(target: SubscribeTarget, listener: SubscribeListener, ...options: SubscribeOption[]) {
    this.channelManager.onSubscribe(target, listener, ...options);
  }

  onUnsubscribe(target: SubscribeTarget, listener: SubscribeListener): void {
    this.channelManager.onUnsubscribe(target, listener);
  }

  newMessageText(text: string): MessageText {
    return new MessageText(text);
  }

  newChannel(id: string, type: number): Channel {
    return new Channel(id, type);
  }

  newMessage(): Message {
    return new Message();
  }

  newChannelInfo(): ChannelInfo {
    return new ChannelInfo();
  }

  newMediaMessageContent(): MediaMessageContent {
    return new PlainMediaContent();
  }

  newMessageContent(): MessageContent {
    return new PlainContent();
  }

  /** The name of a user's cached channel information (a person channel). */
  private displayNameOf(uid: string): string | undefined {
    const info = this.channelManager.getChannelInfo(new Channel(uid, ChannelTypePerson));
    return info?.title || undefined;
  }
}
