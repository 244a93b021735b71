// The IM client's configuration with its defaults, and the provider callbacks through which the
// client asks the application for addresses, channel information, lists and uploads.

import { consoleLogger, type Logger } from "../lib/log";
import type { SyncMessageOptions } from "./chat/sync_options";
import type { MessageTask } from "./chat/task";
import type { WebSocketFactory } from "./connection/vn_websocket";
import type { ChannelInfo, Subscriber } from "./managers/channel_info";
import type { Conversation, ConversationExtra } from "./managers/conversation";
import type { ConversationRequest } from "./managers/conversation_watch";
import type { Reminder } from "./managers/reminder";
import type { Channel } from "./model/channel";
import type { Message, MessageExtra } from "./model/message";
import { Proto } from "./proto/proto";
import { SecurityManager } from "./security/security_manager";

export const SDK_VERSION = "0.0.0-main.2776c54";

/** Calls its continuation with the WebSocket address, later or never. */
export type ConnectAddrCallback = (continuation: (addr: string) => void) => unknown;

export class Provider {
  connectAddrCallback: ConnectAddrCallback | undefined;
  channelInfoCallback: ((channel: Channel) => Promise<ChannelInfo | undefined>) | undefined;
  syncSubscribersCallback:
    ((channel: Channel, version: number) => Promise<Subscriber[]>) | undefined;
  /** The list; `request` tells what the list did while the answer was on its way. */
  syncConversationsCallback:
    ((options?: unknown, request?: ConversationRequest) => Promise<Conversation[]>) | undefined;
  syncConversationExtrasCallback: ((version: number) => Promise<ConversationExtra[]>) | undefined;
  syncMessagesCallback:
    ((channel: Channel, options: SyncMessageOptions) => Promise<Message[]>) | undefined;
  syncMessageExtraCallback:
    | ((channel: Channel, extraVersion: number, limit: number) => Promise<MessageExtra[]>)
    | undefined;
  /** The reminders newer than `version`: of the given group channels, else of all the list's. */
  syncRemindersCallback:
    ((version: number, channelIDs?: string[]) => Promise<Reminder[]>) | undefined;
  reminderDoneCallback: ((ids: number[]) => Promise<void>) | undefined;
  messageReadedCallback: ((channel: Channel, messages: Message[]) => Promise<void>) | undefined;
  messageUploadTaskCallback: ((message: Message) => MessageTask | undefined) | undefined;

  /** The upload task of a media message, when the application supplies one. */
  messageUploadTask(message: Message): MessageTask | undefined {
    return this.messageUploadTaskCallback?.(message);
  }
}

export class VnConfig {
  debug = false;
  protoVersion = 5;
  deviceFlag = 1;
  readonly securityManager: SecurityManager;
  proto: Proto;
  /** PING period, ms. */
  heartbeatInterval = 60_000;
  /** Wait before a lost link is opened again, ms. */
  reconnectInterval = 3_000;
  /** How long an attempt waits for the address source before it is retried, ms. */
  addrTimeout = 15_000;
  /**
   * How long a new socket may take to open and answer CONNECT with CONNACK before it is given up
   * and the link reconnects, ms. On a working link the TCP and TLS handshakes and the CONNECT
   * round trip take well under a second, and a lost SYN is sent again after 1 s and 3 s; a node
   * that has not answered in 5 s is not going to, and with the 3 s reconnect delay a silent node
   * holds the user up for about 8 s instead of for good.
   */
  connackTimeout = 5_000;
  /** Read-report period, ms; taken once when the client is created. */
  receiptFlushInterval = 2_000;
  sdkVersion = SDK_VERSION;
  /** Send-timer period, ms. */
  sendFrequency = 100;
  /** SEND packets per send-timer tick. */
  sendCountOfEach = 5;
  /** Longest run of received packets handled before the page gets its thread back, ms. */
  receiveSliceBudget = 8;
  /** Middle part of client message numbers: the id of this installation's device record. */
  clientMsgDeviceId = 0;
  provider = new Provider();
  uid: string | undefined;
  token: string | undefined;
  /** Used when no address callback is set. */
  addr: string | undefined;
  /** Opens WebSockets; the page's own WebSocket when unset. */
  platform: WebSocketFactory | undefined;
  logger: Logger = consoleLogger("【IM】");

  constructor(securityManager = new SecurityManager()) {
    this.securityManager = securityManager;
    // the codec logs through whatever logger the configuration holds at the time
    const log: Logger = {
      info: (...parts) => this.logger.info(...parts),
      warn: (...parts) => this.logger.warn(...parts),
      error: (...parts) => this.logger.error(...parts),
    };
    this.proto = new Proto(securityManager, { logger: log });
  }
}
