// Keeps the per-user store in step with the IM link: every message the IM client hands to its
// message listeners is saved as it passes (but for noPersist and short-lived game messages), and
// the server's acknowledgement of the user's own send gives the stored row its server id and
// sequence number. It is the one writer of the user's sends: the open conversation only shows
// them. At start it also tidies the store and the media cache.

import { MessageContentType } from "../../im/model/content_type";
import { CMDContent, type MessageGame } from "../../im/model/contents/basic";
import { ListenerList } from "../../im/listener_list";
import type { Message } from "../../im/model/message";
import type { SendackPacket } from "../../im/proto/packets";
import { isRecord } from "../../lib/json";
import { consoleLogger, type Logger } from "../../lib/log";
import type { CacheService } from "../cache/cache_service";
import { channelToConvId, messageToSaveInput, toCachedMessage } from "../cache/conversions";
import { StoreStatus, type CachedMessage, type SaveMessageInput } from "../cache/records";
import type { ImPort } from "../../im/port";
import { LruMap } from "../lib/lru_map";

/** Messages asked for by one catch-up page. */
export const SYNC_PAGE_SIZE = 100;
/** Sends remembered while their acknowledgement is awaited. */
export const PENDING_ACK_CAPACITY = 5000;
const REASON_SUCCESS = 1;
const EPHEMERAL_ACTIONS = new Set(["issue.countdown", "issue.drawing"]);

export type SyncEvent =
  | { type: "new_message"; conversationId: string; message: CachedMessage }
  | {
      type: "image_done";
      conversationId: string;
      messageId: string;
      localPath: string;
      thumbPath: string;
    };

export type SyncEventListener = (event: SyncEvent) => void;

/** Whether the store keeps this message: not noPersist, not a countdown or drawing game action. */
export function shouldPersist(message: Message): boolean {
  if (message.header.noPersist) return false;
  if (message.contentType === MessageContentType.game) {
    const action = (message.content as MessageGame).action;
    if (EPHEMERAL_ACTIONS.has(action)) return false;
  }
  return true;
}

type StoreOps = Pick<
  CacheService,
  | "saveMessage"
  | "updateMessageSeqByClientMsgNo"
  | "cleanupEphemeralGameMessages"
  | "evictImageCache"
  | "markStaleSendingFailed"
  | "revokeMessage"
  | "updateMessageStatus"
>;

function saveKey(conversationId: string, id: string): string {
  return `${conversationId}\u0000${id}`;
}

/** The message a `messageRevoke` command names, with who sent the command; else undefined. */
export function revokeOf(command: Message): { messageID: string; revoker: string } | undefined {
  const content = command.content;
  if (!(content instanceof CMDContent) || content.cmd !== "messageRevoke") return undefined;
  const id = isRecord(content.param) ? content.param.message_id : undefined;
  const messageID =
    typeof id === "string" || typeof id === "number" || typeof id === "bigint" ? String(id) : "";
  return messageID ? { messageID, revoker: command.fromUID } : undefined;
}

export class SyncManager {
  /** An event is told to the listeners there were when it started. */
  private readonly listeners = new ListenerList<SyncEventListener>();
  private readonly listenerFailed = (error: unknown) =>
    this.log.error("event listener failed", error);
  /** The user's sends of this run by client sequence, until their acknowledgement. */
  private readonly pendingSends = new LruMap<number, Message>(PENDING_ACK_CAPACITY);
  /**
   * The last store write of each message still under way. The native side may start two
   * commands in either order, so a message's writes wait for the one before them: a SENDACK's
   * rewrite never lands under the save it follows.
   */
  private readonly writesInFlight = new Map<string, Promise<void>>();
  /**
   * The save of each message still under way, by conversation and stored id: a revoke received
   * with its message (a reconnect's burst) waits for the message's row.
   */
  private readonly savesInFlight = new Map<string, Promise<void>>();
  private initialized = false;
  private realtimeHandler: ((message: Message) => void) | undefined;
  private sendackHandler: ((ack: SendackPacket) => void) | undefined;
  private commandHandler: ((command: Message) => void) | undefined;

  constructor(
    private readonly im: ImPort,
    private readonly store: StoreOps,
    private readonly log: Logger = consoleLogger("[SyncManager]"),
  ) {}

  get isInitialized(): boolean {
    return this.initialized;
  }

  /** Sends whose acknowledgement is still awaited. */
  get pendingAcks(): number {
    return this.pendingSends.size;
  }

  init(): void {
    if (this.initialized) return;
    this.initialized = true;
    this.log.info("init — 注册实时消息持久化监听");
    this.realtimeHandler = (message) => this.onRealtimeMessage(message);
    this.sendackHandler = (ack) => this.onSendack(ack);
    this.im.addMessageListener(this.realtimeHandler);
    this.im.addMessageStatusListener(this.sendackHandler);
    this.commandHandler = (command) => this.onCommand(command);
    this.im.addCMDListener(this.commandHandler);

    this.store
      .cleanupEphemeralGameMessages()
      .then((n) => {
        if (n > 0) this.log.info("清理了", n, "条临时游戏消息缓存");
      })
      .catch((error: unknown) => this.log.warn("cleanupEphemeralGameMessages failed", error));
    this.store
      .evictImageCache()
      .catch((error: unknown) => this.log.warn("evictImageCache failed", error));
    this.store
      .markStaleSendingFailed(60)
      .then((n) => {
        if (n > 0) this.log.info(`${n} 条滞留的发送中消息已标记为失败`);
      })
      .catch((error: unknown) => this.log.warn("markStaleSendingFailed failed", error));
  }

  destroy(): void {
    if (this.realtimeHandler) this.im.removeMessageListener(this.realtimeHandler);
    if (this.sendackHandler) this.im.removeMessageStatusListener(this.sendackHandler);
    if (this.commandHandler) this.im.removeCMDListener(this.commandHandler);
    this.realtimeHandler = undefined;
    this.sendackHandler = undefined;
    this.commandHandler = undefined;
    this.initialized = false;
  }

  onEvent(listener: SyncEventListener): () => void {
    this.listeners.add(listener);
    return () => this.listeners.remove(listener);
  }

  /** Writes one message to the store, then announces it; rejects with the store's error. */
  persistMessage(message: Message): Promise<void> {
    // a promise chain rather than an async function: the same steps and turns, without a
    // suspended function for each message
    try {
      const input = messageToSaveInput(message, this.im);
      return this.save(input).then(() =>
        this.emit({
          type: "new_message",
          conversationId: input.conversation_id,
          message: toCachedMessage(input),
        }),
      );
    } catch (error) {
      return Promise.reject(error);
    }
  }

  /**
   * A send that will not leave (its upload failed): the stored row becomes failed now, after
   * the save under way, and no acknowledgement is awaited for it.
   */
  markSendFailed(message: Message): Promise<void> {
    if (message.clientSeq) this.pendingSends.delete(message.clientSeq);
    const id = message.messageID || message.clientMsgNo;
    return this.inOrder(message.clientMsgNo, () =>
      this.store.updateMessageStatus(id, StoreStatus.failed),
    );
  }

  notifyImageDone(
    conversationId: string,
    messageId: string,
    localPath: string,
    thumbPath: string,
  ): void {
    this.emit({ type: "image_done", conversationId, messageId, localPath, thumbPath });
  }

  private emit(event: SyncEvent): void {
    this.listeners.callEach(this.listenerFailed, event);
  }

  private onRealtimeMessage(message: Message): void {
    if (!shouldPersist(message)) return;
    // a send of this run: the user's own, not yet numbered by the server (what the service
    // delivers carries an id, and a client sequence of another run or device)
    const own = message.fromUID !== "" && message.fromUID === this.im.loginUID();
    if (own && message.clientSeq && message.clientMsgNo && !message.messageID) {
      this.pendingSends.set(message.clientSeq, message);
    }
    this.persistMessage(message).catch((error: unknown) => {
      this.log.warn("persistMessage failed", message.messageID || message.clientMsgNo, error);
    });
  }

  private onSendack(ack: SendackPacket): void {
    const clientSeq = Number(ack.clientSeq ?? 0) || 0;
    if (ack.reasonCode !== REASON_SUCCESS) {
      // The IM client forgets the send on any acknowledgement; no later one will come for it.
      if (clientSeq) this.pendingSends.delete(clientSeq);
      return;
    }
    const messageId = ack.messageID ? ack.messageID.toFixed() : "";
    const messageSeq = Number(ack.messageSeq ?? 0) || 0;
    if (clientSeq === 0 || messageId === "" || messageId === "0" || messageSeq <= 0) return;
    const message = this.pendingSends.get(clientSeq);
    if (message === undefined) return;
    this.pendingSends.delete(clientSeq);
    const clientMsgNo = message.clientMsgNo;
    // The row keeps its place under the server's id; the save that follows brings the sent
    // state and makes it the conversation's last message. The message object itself is the
    // view's, which confirms it on its own.
    const sent = {
      ...messageToSaveInput(message, this.im),
      id: messageId,
      message_seq: messageSeq,
      status: StoreStatus.sent,
    };
    this.inOrder(clientMsgNo, () =>
      this.store.updateMessageSeqByClientMsgNo(clientMsgNo, messageId, messageSeq),
    ).catch((error: unknown) => this.log.warn("updateMessageSeqByClientMsgNo failed", error));
    this.save(sent).then(
      () =>
        this.emit({
          type: "new_message",
          conversationId: sent.conversation_id,
          message: toCachedMessage(sent),
        }),
      (error: unknown) => this.log.warn("persistMessage failed", messageId, error),
    );
  }

  /**
   * A revoke reaches the stored message whether or not its conversation is open, after the
   * message's own save when that is still under way (the store keeps a revoke that comes
   * before its message, too).
   */
  private onCommand(command: Message): void {
    const revoke = revokeOf(command);
    if (!revoke) return;
    const conversationId = channelToConvId(command.channel);
    const write = () => this.store.revokeMessage(conversationId, revoke.messageID, revoke.revoker);
    const saving = this.savesInFlight.get(saveKey(conversationId, revoke.messageID));
    (saving ? saving.catch(() => {}).then(write) : write()).catch((error: unknown) =>
      this.log.warn("revokeMessage failed", revoke.messageID, error),
    );
  }

  /** Saves a message after its earlier writes, known as under way until it ends. */
  private save(input: SaveMessageInput): Promise<void> {
    const saved = this.inOrder(input.client_msg_no ?? "", () => this.store.saveMessage(input));
    const key = saveKey(input.conversation_id, input.id);
    this.savesInFlight.set(key, saved);
    const forget = () => {
      if (this.savesInFlight.get(key) === saved) this.savesInFlight.delete(key);
    };
    saved.then(forget, forget);
    return saved;
  }

  /** Runs a store write of one message after that message's earlier writes have ended. */
  private inOrder(clientMsgNo: string, write: () => Promise<void>): Promise<void> {
    if (!clientMsgNo) return write();
    const before = this.writesInFlight.get(clientMsgNo);
    const next = before ? before.catch(() => {}).then(write) : write();
    this.writesInFlight.set(clientMsgNo, next);
    const forget = () => {
      if (this.writesInFlight.get(clientMsgNo) === next) this.writesInFlight.delete(clientMsgNo);
    };
    next.then(forget, forget);
    return next;
  }
}
