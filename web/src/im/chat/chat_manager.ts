// Sends messages over the IM link and receives them. Sends are numbered (`clientSeq`, never
// reset), kept in `sendingQueues` until their SENDACK, and leave in batches from the send timer;
// after every successful CONNACK the unacknowledged ones go out again in ascending order under
// the new key. The timer holds its packets while the link has no key of the current socket.
// A media message whose file must be uploaded first leaves only once its upload task has
// succeeded, so no local path reaches a peer. RECVs are checked, decrypted, acknowledged at once
// (the RECVACKs of one run of received packets leave together in one WebSocket message, before
// the page gets its thread back) and dispatched: commands to the command listeners only, the
// rest to the message listeners.

import type { Logger } from "../../lib/log";
import { fail, ok, type Result } from "../../lib/result";
import type { VnConfig } from "../config";
import { newHex32 } from "../guid";
import { ListenerList } from "../listener_list";
import type { Channel } from "../model/channel";
import type { MessageContentManager } from "../model/content_manager";
import { MessageContentType } from "../model/content_type";
import { Message, MessageExtra } from "../model/message";
import { MediaMessageContent, type MessageContent } from "../model/message_content";
import { MessageStatus } from "../model/message_status";
import { PacketType } from "../proto/packet_type";
import {
  SendPacket,
  type EventPacket,
  type Packet,
  type RecvPacket,
  type SendackPacket,
} from "../proto/packets";
import { Setting } from "../proto/setting";
import { RecvOpener } from "../security/msg_key";
import { VnEvent, type VnEventManager } from "./events";
import type { SyncMessageOptions } from "./sync_options";
import { MessageTask, TaskStatus, type BaseTask, type TaskManager } from "./task";

export type MessageListener = (message: Message) => void;
export type MessageStatusListener = (ack: SendackPacket) => void;
export type CMDListener = (message: Message) => void;

export class SendOptions {
  setting = new Setting();
  noPersist = false;
  reddot = true;
}

/** What the chat manager needs of the link. */
export interface LinkSender {
  readonly linkReady: boolean;
  send(bytes: Uint8Array): void;
  /** Sends with the other acknowledgements of the same run of received packets. */
  sendBatched(bytes: Uint8Array): void;
}

/** Hands a received message to its channel's subscription listener, if one is subscribed. */
export type SubscriptionNotifier = (message: Message) => void;

export class ChatManager {
  clientSeq = 0;
  readonly sendingQueues = new Map<number, SendPacket>();
  readonly sendPacketQueue: SendPacket[] = [];
  /** `clientSeq`s of media sends whose upload has not succeeded yet. */
  private readonly awaitingUpload = new Set<number>();
  private sendTimer: ReturnType<typeof setInterval> | undefined;
  private readonly messageListeners = new ListenerList<MessageListener>();
  private readonly statusListeners = new ListenerList<MessageStatusListener>();
  private readonly cmdListeners = new ListenerList<CMDListener>();
  private readonly opener = new RecvOpener();

  constructor(
    private readonly config: VnConfig,
    private readonly link: LinkSender,
    private readonly contents: MessageContentManager,
    private readonly tasks: TaskManager,
    private readonly events: VnEventManager,
    private readonly notifySubscription: SubscriptionNotifier,
  ) {
    tasks.addListener((task) => this.onTaskUpdate(task));
  }

  private get log(): Logger {
    return this.config.logger;
  }

  send(content: MessageContent, channel: Channel, setting = new Setting()): Promise<Message> {
    const options = new SendOptions();
    options.setting = setting;
    return this.sendWithOptions(content, channel, options);
  }

  async sendWithOptions(
    content: MessageContent,
    channel: Channel,
    options: SendOptions,
  ): Promise<Message> {
    const packet = new SendPacket();
    packet.setting = options.setting ?? new Setting();
    packet.noPersist = options.noPersist;
    packet.reddot = true;
    packet.clientMsgNo = `${newHex32()}_${this.config.clientMsgDeviceId}_3`;
    packet.clientSeq = ++this.clientSeq;
    packet.fromUID = this.config.uid ?? "";
    packet.channelID = channel.channelID;
    packet.channelType = channel.channelType;
    packet.payload = content.encode();
    this.sendingQueues.set(packet.clientSeq, packet);

    const message = Message.fromSendPacket(packet, content);
    if (content instanceof MediaMessageContent && content.file) {
      this.log.info("开始上传");
      this.awaitingUpload.add(packet.clientSeq);
      const task = this.config.provider.messageUploadTask(message);
      if (task) {
        this.log.info("上传任务添加成功");
        this.tasks.addTask(task);
      } else {
        this.log.warn("没有实现上传数据源");
      }
    } else if (content instanceof MediaMessageContent && !content.remoteUrl) {
      // neither a file to upload nor an uploaded one: nothing worth sending
      this.log.warn("多媒体消息没有远程地址，不发送");
      this.deleteMessageFromSendingQueue(packet.clientSeq);
      message.status = MessageStatus.Fail;
    } else {
      if (content instanceof MediaMessageContent) this.log.info("不需要上传", content.url);
      this.sendSendPacket(packet);
    }
    this.callEach(this.messageListeners, message);
    return message;
  }

  /** Called by the link for every decoded packet. */
  onPacket(packet: Packet): void {
    switch (packet.packetType) {
      case PacketType.RECV:
        this.onRecv(packet as RecvPacket);
        break;
      case PacketType.SENDACK:
        this.onSendack(packet as SendackPacket);
        break;
      case PacketType.Event:
        this.onEvent(packet as EventPacket);
        break;
    }
  }

  /** Sends every unacknowledged packet again (after a successful CONNACK), ascending. */
  flushSendingQueue(): void {
    this.sendPacketQueue.length = 0;
    if (this.sendingQueues.size === 0) return;
    this.log.info("flush 发送队列内的消息。数量", this.sendingQueues.size);
    const seqs = [...this.sendingQueues.keys()].sort((a, b) => a - b);
    for (const seq of seqs) {
      if (this.awaitingUpload.has(seq)) continue;
      const packet = this.sendingQueues.get(seq) as SendPacket;
      this.log.info("重试消息---->", packet.clientSeq, packet.clientMsgNo);
      this.sendNow(packet);
    }
  }

  /** Forgets an unacknowledged send; it no longer leaves with the timer or the resend. */
  deleteMessageFromSendingQueue(clientSeq: number): void {
    if (!this.sendingQueues.delete(clientSeq)) return;
    this.awaitingUpload.delete(clientSeq);
    const at = this.sendPacketQueue.findIndex((p) => p.clientSeq === clientSeq);
    if (at >= 0) this.sendPacketQueue.splice(at, 1);
  }

  /** Pulls messages through the provider. */
  async syncMessages(channel: Channel, options: SyncMessageOptions): Promise<Result<Message[]>> {
    const callback = this.config.provider.syncMessagesCallback;
    if (!callback) return fail("没有设置REDAD.shared().config.provider.syncMessagesCallback");
    return this.settle(callback(channel, options));
  }

  /** Pulls at most 100 message extras newer than the version. */
  async syncMessageExtras(channel: Channel, extraVersion: number): Promise<Result<MessageExtra[]>> {
    const callback = this.config.provider.syncMessageExtraCallback;
    if (!callback) return fail("没有设置REDAD.shared().config.provider.syncMessageExtraCallback");
    return this.settle(callback(channel, extraVersion, 100));
  }

  addMessageListener(listener: MessageListener): void {
    this.messageListeners.add(listener);
  }

  removeMessageListener(listener: MessageListener): void {
    this.messageListeners.remove(listener);
  }

  addMessageStatusListener(listener: MessageStatusListener): void {
    this.statusListeners.add(listener);
  }

  removeMessageStatusListener(listener: MessageStatusListener): void {
    this.statusListeners.remove(listener);
  }

  addCMDListener(listener: CMDListener): void {
    this.cmdListeners.add(listener);
  }

  removeCMDListener(listener: CMDListener): void {
    this.cmdListeners.remove(listener);
  }

  /** Stops the send timer (the page is going away; tests). */
  stop(): void {
    clearInterval(this.sendTimer);
    this.sendTimer = undefined;
  }

  private sendSendPacket(packet: SendPacket): void {
    this.sendPacketQueue.push(packet);
    this.sendTimer ??= setInterval(() => this.tick(), this.config.sendFrequency);
  }

  private tick(): void {
    if (this.sendPacketQueue.length === 0 || !this.link.linkReady) return;
    const batch = this.sendPacketQueue.splice(0, this.config.sendCountOfEach);
    const frames: Uint8Array[] = [];
    let size = 0;
    for (const packet of batch) {
      const bytes = this.config.proto.encode(packet);
      if (!bytes.ok) {
        this.log.error("消息编码失败", packet.clientSeq, bytes.error);
        continue;
      }
      frames.push(bytes.value);
      size += bytes.value.length;
    }
    if (frames.length === 0) return;
    const joined = new Uint8Array(size);
    let at = 0;
    for (const frame of frames) {
      joined.set(frame, at);
      at += frame.length;
    }
    this.link.send(joined);
  }

  private sendNow(packet: SendPacket): void {
    const bytes = this.config.proto.encode(packet);
    if (!bytes.ok) {
      this.log.error("消息编码失败", packet.clientSeq, bytes.error);
      return;
    }
    this.link.send(bytes.value);
  }

  private onTaskUpdate(task: BaseTask): void {
    if (!(task instanceof MessageTask)) return;
    const seq = task.message.clientSeq;
    if (seq === undefined || !this.awaitingUpload.has(seq)) return;
    const content = task.message.content;
    const uploaded = !(content instanceof MediaMessageContent) || content.remoteUrl !== "";
    if (task.status === TaskStatus.fail || task.status === TaskStatus.cancel) {
      // a failed upload is not retried: the send is forgotten, so no resend carries it
      this.deleteMessageFromSendingQueue(seq);
      return;
    }
    if (task.status !== TaskStatus.success) return;
    if (!uploaded) {
      this.log.warn("上传成功但没有远程地址，不发送", task.message.clientMsgNo);
      this.deleteMessageFromSendingQueue(seq);
      return;
    }
    const packet = this.sendingQueues.get(seq);
    this.awaitingUpload.delete(seq);
    if (!packet) return;
    // the content now carries the uploaded file's remote address
    packet.payload = task.message.content.encode();
    if (this.link.linkReady) this.sendNow(packet);
  }

  private onSendack(ack: SendackPacket): void {
    this.deleteMessageFromSendingQueue(ack.clientSeq);
    this.callEach(this.statusListeners, ack);
  }

  private onRecv(packet: RecvPacket): void {
    const opened = this.opener.open(this.config.securityManager, packet);
    if (!opened.ok) {
      this.log.warn(opened.error);
      return;
    }
    const content = this.contents.decodePayload(opened.value);
    if (!content.ok) {
      this.log.warn("消息内容解析失败", content.error);
      return;
    }
    if (this.config.debug) {
      this.log.info("消息内容-->", packet.messageID, packet.messageSeq, content.value.contentObj);
    }
    const message = Message.fromRecv(packet, content.value);

    const ackBytes = this.config.proto.encodeRecvack(packet);
    if (ackBytes.ok) this.link.sendBatched(ackBytes.value);
    else this.log.error("RECVACK 编码失败", ackBytes.error);

    if (content.value.contentType === MessageContentType.cmd) {
      this.callEach(this.cmdListeners, message);
      return;
    }
    this.callEach(this.messageListeners, message);
    this.notifySubscription(message);
  }

  private onEvent(packet: EventPacket): void {
    const event = VnEvent.fromPacket(packet);
    if (!event.ok) {
      this.log.warn("事件数据解析失败", event.error);
      return;
    }
    this.events.notifyEvent(event.value);
  }

  /** A listener that fails loses only its own call; the others still hear of the packet. */
  private callEach<A>(list: ListenerList<(arg: A) => void>, arg: A): void {
    for (const listener of list.all()) {
      try {
        listener(arg);
      } catch (error) {
        this.log.error("监听器出错", error instanceof Error ? error.message : String(error));
      }
    }
  }

  private async settle<T>(promise: Promise<T>): Promise<Result<T>> {
    try {
      return ok(await promise);
    } catch (error) {
      return fail(error instanceof Error ? error.message : String(error));
    }
  }
}
