// Owns the one WebSocket of the IM link: asks the address, opens the socket, runs the key
// agreement and the CONNECT handshake, keeps the link alive with PINGs, reconnects after a loss,
// reacts to CONNACK, DISCONNECT and SUBACK and hands every packet on to the chat manager.
//
// One attempt at a time: the attempt is marked before the address is asked, so calls made while
// the address is on its way open no second socket. An address source that fails, answers
// nothing or does not answer in time is tried again after the reconnect delay. A socket that has
// no CONNACK in time is closed and the link reconnects as after a loss; what that socket still
// delivers about the link is ignored. SENDs may be encrypted only once the CONNACK of the
// current socket has been handled (`linkReady`).
//
// A packet whose handling throws is lost alone: the packets after it and a close the socket
// reported behind it are still handled, and the link stays. Bytes that do not decode as packets,
// or a CONNACK whose key cannot be agreed, end the run and reconnect.

import type { Logger } from "../../lib/log";
import { fail, ok, type Result } from "../../lib/result";
import type { VnConfig } from "../config";
import { newHex32 } from "../guid";
import { ListenerList } from "../listener_list";
import { PacketType } from "../proto/packet_type";
import {
  ConnectPacket,
  type ConnackPacket,
  type DisconnectPacket,
  type Packet,
  type SubackPacket,
} from "../proto/packets";
import { PacketSplitter } from "../proto/unpacket";
import { encodeBase64 } from "../../lib/base64";
import { generateKeyPair } from "../security/x25519";
import {
  ConnectionInfo,
  ConnectStatus,
  type ConnectDelayListener,
  type ConnectStatusListener,
} from "./connect_status";
import { ReceiveSlicer, type Yield } from "./receive_slicer";
import { VnWebsocket } from "./vn_websocket";

const PING_BYTES = Uint8Array.of(PacketType.PING << 4);
/** Packets about the socket itself rather than messages. */
const LINK_PACKETS: ReadonlySet<PacketType> = new Set([
  PacketType.CONNACK,
  PacketType.PONG,
  PacketType.DISCONNECT,
  PacketType.SUBACK,
]);

/** What the link hands on: every packet, and the resend after each successful CONNACK. */
export interface PacketConsumer {
  onPacket(packet: Packet): void;
  flushSendingQueue(): void;
}

/** The channel subscriptions, sent again after each successful CONNACK. */
export interface SubscriptionHooks {
  reSubscribe(): void;
  handleSuback(packet: SubackPacket): void;
}

export interface ConnectManagerOptions {
  /** How received packets are handed to a later task, slice by slice (tests pass their own). */
  yieldTo?: Yield;
  /** The clock of the slices' budget, in milliseconds (tests pass their own). */
  now?: () => number;
}

function errorText(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

export class ConnectManager {
  status: ConnectStatus = ConnectStatus.Disconnect;
  needReconnect = true;
  lockReconnect = false;
  pingRetryCount = 0;
  readonly pingMaxRetryCount = 3;
  pingTime = 0;

  private readonly statusListeners = new ListenerList<ConnectStatusListener>();
  private readonly delayListeners = new ListenerList<ConnectDelayListener>();
  private readonly slicer: ReceiveSlicer<VnWebsocket>;
  private consumer: PacketConsumer | undefined;
  private subscriptions: SubscriptionHooks | undefined;
  private socket: VnWebsocket | undefined;
  private dhPrivateKey: Uint8Array | undefined;
  private heartbeatTimer: ReturnType<typeof setInterval> | undefined;
  private reconnectTimer: ReturnType<typeof setTimeout> | undefined;
  private addrTimer: ReturnType<typeof setTimeout> | undefined;
  private connackTimer: ReturnType<typeof setTimeout> | undefined;
  /** Numbers the attempts; a late address answer of an earlier attempt is ignored. */
  private attempt = 0;
  private keyReady = false;
  /** Bytes that go out together at the end of the current slice of received packets, on the
   *  socket those packets came from. */
  private readonly batch: Uint8Array[] = [];
  private batchBytes = 0;
  private inSlice = false;

  constructor(
    private readonly config: VnConfig,
    options: ConnectManagerOptions = {},
  ) {
    this.slicer = new ReceiveSlicer<VnWebsocket>(
      (bytes, source) => this.handleBytes(bytes, source),
      () => config.receiveSliceBudget,
      {
        splitFailed: (why) => this.decodeFailed(why),
        yieldTo: options.yieldTo,
        now: options.now,
        hooks: { begin: () => (this.inSlice = true), end: (source) => this.flushBatch(source) },
        splitter: new PacketSplitter(config.logger),
      },
    );
  }

  private get log(): Logger {
    return this.config.logger;
  }

  /** Wires the chat manager and the channel subscriptions (done once by the client). */
  attach(consumer: PacketConsumer, subscriptions: SubscriptionHooks): void {
    this.consumer = consumer;
    this.subscriptions = subscriptions;
  }

  /** Allows reconnection and starts an attempt. */
  connect(): void {
    this.needReconnect = true;
    this.onlyConnect();
  }

  /** Forbids reconnection and closes at once. */
  disconnect(): void {
    this.needReconnect = false;
    this.log.info("断开不再重连");
    this.onlyDisconnect();
  }

  connected(): boolean {
    return this.status === ConnectStatus.Connected;
  }

  /** Whether the CONNACK of the current socket has been handled, so SENDs carry its key. */
  get linkReady(): boolean {
    return this.status === ConnectStatus.Connected && this.keyReady;
  }

  onlyConnect(): void {
    if (this.status === ConnectStatus.Connecting) {
      this.log.info("已在连接中，不再进行连接.");
      return;
    }
    if (this.status === ConnectStatus.Connected) {
      this.log.info("已连接，不再进行连接.");
      return;
    }
    this.status = ConnectStatus.Connecting;
    // this attempt replaces a reconnect still waiting for its timer
    clearTimeout(this.reconnectTimer);
    this.reconnectTimer = undefined;
    this.lockReconnect = false;
    const attempt = ++this.attempt;
    const callback = this.config.provider.connectAddrCallback;
    if (!callback) {
      this.takeAddress(attempt, this.config.addr);
      return;
    }
    let answered = false;
    const answer = (addr: string | undefined, why?: string) => {
      if (answered) return;
      answered = true;
      clearTimeout(this.addrTimer);
      this.addrTimer = undefined;
      if (why !== undefined) this.addressFailed(attempt, why);
      else this.takeAddress(attempt, addr);
    };
    this.addrTimer = setTimeout(
      () => answer(undefined, "no answer in time"),
      this.config.addrTimeout,
    );
    try {
      const result = callback((addr) => answer(addr));
      if (result instanceof Promise) result.catch((error) => answer(undefined, errorText(error)));
    } catch (error) {
      answer(undefined, errorText(error));
    }
  }

  /** Stops the heartbeat and any pending reconnect, closes the socket; no listener is told. */
  onlyDisconnect(): void {
    this.stopHeartbeat();
    clearTimeout(this.reconnectTimer);
    this.reconnectTimer = undefined;
    this.lockReconnect = false;
    clearTimeout(this.addrTimer);
    this.addrTimer = undefined;
    this.attempt++;
    this.closeSocket();
    // closed on purpose: what the socket delivered and was not handled yet is dropped too
    this.slicer.clear();
    this.status = ConnectStatus.Disconnect;
  }

  /** One reconnect timer at a time; when it fires, the socket is closed and a new attempt made. */
  reConnect(): void {
    if (this.lockReconnect) return;
    this.log.info("开始重连");
    this.lockReconnect = true;
    clearTimeout(this.reconnectTimer);
    this.reconnectTimer = setTimeout(() => {
      this.reconnectTimer = undefined;
      this.closeSocket();
      clearTimeout(this.addrTimer);
      this.addrTimer = undefined;
      this.attempt++;
      // the attempt under way, if any, went with its socket
      this.status = ConnectStatus.Disconnect;
      this.lockReconnect = false;
      this.onlyConnect();
    }, this.config.reconnectInterval);
  }

  /** Encodes the packet and sends it at once on the current socket. */
  sendPacket(packet: Packet): Result<void> {
    const bytes = this.config.proto.encode(packet);
    if (!bytes.ok) return bytes;
    this.send(bytes.value);
    return ok(undefined);
  }

  wssend(packet: Packet): Result<void> {
    return this.sendPacket(packet);
  }

  /** Sends ready bytes at once (dropped with a log line when no socket is open). */
  send(bytes: Uint8Array): void {
    if (!this.socket) {
      this.log.warn("ws尚未连接，无法发送消息: ", "none");
      return;
    }
    this.socket.send(bytes);
  }

  /**
   * Sends bytes at the end of the current run of received packets, together with the others
   * given meanwhile, in one WebSocket message (the RECVACKs of a burst); outside such a run, at
   * once.
   */
  sendBatched(bytes: Uint8Array): void {
    if (!this.inSlice) {
      this.send(bytes);
      return;
    }
    this.batch.push(bytes);
    this.batchBytes += bytes.length;
  }

  close(): void {
    this.closeSocket();
  }

  addConnectStatusListener(listener: ConnectStatusListener): void {
    this.statusListeners.add(listener);
  }

  removeConnectStatusListener(listener: ConnectStatusListener): void {
    this.statusListeners.remove(listener);
  }

  addConnectDelayListener(listener: ConnectDelayListener): void {
    this.delayListeners.add(listener);
  }

  removeConnectDelayListener(listener: ConnectDelayListener): void {
    this.delayListeners.remove(listener);
  }

  private takeAddress(attempt: number, addr: string | undefined): void {
    if (attempt !== this.attempt || this.status !== ConnectStatus.Connecting) return;
    if (!addr) {
      this.addressFailed(attempt, "no address");
      return;
    }
    this.open(addr);
  }

  private addressFailed(attempt: number, why: string): void {
    if (attempt !== this.attempt || this.status !== ConnectStatus.Connecting) return;
    this.log.warn("获取连接地址失败", why);
    this.status = ConnectStatus.Disconnect;
    if (this.needReconnect) this.reConnect();
  }

  private open(addr: string): void {
    this.closeSocket();
    const socket: VnWebsocket = new VnWebsocket(
      addr,
      {
        onOpen: () => this.onOpen(socket),
        onMessage: (bytes) => this.slicer.push(bytes, socket),
        // told after the packets the socket delivered before it, as the server sent them
        onClose: () =>
          this.slicer.end(socket, () => {
            this.log.info("连接关闭！");
            this.onLost();
          }),
        onError: () =>
          this.slicer.end(socket, () => {
            this.log.warn("连接出错！");
            this.onLost();
          }),
      },
      this.log,
      this.config.platform,
    );
    this.socket = socket;
    this.connackTimer = setTimeout(() => this.connackMissing(socket), this.config.connackTimeout);
  }

  private stopConnackTimer(): void {
    clearTimeout(this.connackTimer);
    this.connackTimer = undefined;
  }

  /** The socket opened no link in time: closed, and the link reconnects as after a loss. */
  private connackMissing(socket: VnWebsocket): void {
    this.connackTimer = undefined;
    if (socket !== this.socket || this.status !== ConnectStatus.Connecting) return;
    this.log.warn("连接超时，没有收到CONNACK");
    this.closeSocket();
    this.onLost();
  }

  private onOpen(socket: VnWebsocket): void {
    // the receive queue needs no emptying: what an earlier socket left of an unfinished packet
    // is dropped at the end of its stream, and its whole packets are handled first
    this.keyReady = false;
    const pair = generateKeyPair();
    this.dhPrivateKey = pair.privateKey;
    const packet = new ConnectPacket();
    packet.version = this.config.protoVersion;
    packet.deviceFlag = this.config.deviceFlag;
    packet.deviceID = newHex32() + "W";
    packet.uid = this.config.uid ?? "";
    packet.token = this.config.token ?? "";
    packet.clientTimestamp = Date.now();
    packet.clientKey = encodeBase64(pair.publicKey);
    const bytes = this.config.proto.encode(packet);
    if (!bytes.ok) {
      this.log.error("CONNECT 编码失败", bytes.error);
      return;
    }
    socket.send(bytes.value);
  }

  private onLost(): void {
    this.keyReady = false;
    this.stopConnackTimer();
    if (this.status !== ConnectStatus.Disconnect) {
      this.status = ConnectStatus.Disconnect;
      this.tellStatus(ConnectStatus.Disconnect, 0);
    }
    if (this.needReconnect) this.reConnect();
  }

  /**
   * Decodes and handles one packet. Bytes that do not decode, or a link that cannot be keyed, end
   * the run and reconnect; a handler that throws loses only this packet.
   */
  private handleBytes(bytes: Uint8Array, source: VnWebsocket): boolean {
    const decoded = this.config.proto.decode(bytes);
    let handled: Result<void>;
    if (!decoded.ok) handled = decoded;
    else if (source !== this.socket && LINK_PACKETS.has(decoded.value.packetType)) {
      // the link's own packets of a socket that has been replaced tell nothing about the current one
      handled = ok(undefined);
    } else {
      try {
        handled = this.handlePacket(decoded.value);
      } catch (error) {
        this.log.error("处理数据包出错，丢弃此包", decoded.value.packetType, errorText(error));
        return true;
      }
    }
    if (handled.ok) return true;
    this.decodeFailed(handled.error);
    return false;
  }

  private decodeFailed(why: string): void {
    this.log.error("解码数据异常---->", why);
    this.slicer.clear();
    this.reConnect();
  }

  private handlePacket(packet: Packet): Result<void> {
    switch (packet.packetType) {
      case PacketType.CONNACK: {
        const handled = this.onConnack(packet as ConnackPacket);
        if (!handled.ok) return handled;
        break;
      }
      case PacketType.PONG:
        this.pingRetryCount = 0;
        this.tellDelay(Date.now() - this.pingTime);
        break;
      case PacketType.DISCONNECT: {
        const p = packet as DisconnectPacket;
        this.log.warn("连接被踢->", p.reasonCode, p.reason);
        this.status = ConnectStatus.ConnectKick;
        this.needReconnect = false;
        this.keyReady = false;
        this.tellStatus(ConnectStatus.ConnectKick, p.reasonCode);
        break;
      }
      case PacketType.SUBACK: {
        const p = packet as SubackPacket;
        this.log.info("订阅回执-->", p.action);
        this.subscriptions?.handleSuback(p);
        break;
      }
    }
    this.consumer?.onPacket(packet);
    return ok(undefined);
  }

  private onConnack(p: ConnackPacket): Result<void> {
    const info = new ConnectionInfo();
    info.nodeId = p.nodeId.toNumber();
    if (p.reasonCode !== 1) {
      this.stopConnackTimer();
      this.log.warn("连接失败！错误->", p.reasonCode);
      this.status = ConnectStatus.ConnectFail;
      this.needReconnect = false;
      this.tellStatus(this.status, p.reasonCode, info);
      return ok(undefined);
    }
    this.log.info("成功连接到节点[" + info.nodeId + "]");
    this.subscriptions?.reSubscribe();
    this.status = ConnectStatus.Connected;
    this.pingRetryCount = 0;
    this.restartHeartbeat();
    if (!this.dhPrivateKey) return fail("CONNACK before the socket opened");
    const agreed = this.config.securityManager.agree(this.dhPrivateKey, p.serverKey, p.salt);
    if (!agreed.ok) return agreed;
    // the attempt is through; until here a CONNACK whose handling failed leaves it to the timer
    this.stopConnackTimer();
    this.keyReady = true;
    this.consumer?.flushSendingQueue();
    this.tellStatus(this.status, p.reasonCode, info);
    return ok(undefined);
  }

  // A listener's failure is its own: it is logged, and the link (a healthy one) stays.
  private tellStatus(...args: Parameters<ConnectStatusListener>): void {
    this.statusListeners.callEach((error) => this.log.error("连接状态监听出错", error), ...args);
  }

  private tellDelay(...args: Parameters<ConnectDelayListener>): void {
    this.delayListeners.callEach((error) => this.log.error("连接延迟监听出错", error), ...args);
  }

  private restartHeartbeat(): void {
    this.stopHeartbeat();
    this.heartbeatTimer = setInterval(() => this.heartbeat(), this.config.heartbeatInterval);
  }

  private stopHeartbeat(): void {
    clearInterval(this.heartbeatTimer);
    this.heartbeatTimer = undefined;
  }

  private heartbeat(): void {
    this.pingRetryCount++;
    this.pingTime = Date.now();
    if (this.socket) this.socket.send(PING_BYTES);
    else this.log.warn("ws尚未连接，无法发送消息: ", "none");
    if (this.pingRetryCount > this.pingMaxRetryCount) {
      this.tellDelay(9999);
      this.log.warn("ping没有响应，断开连接。");
      this.onlyDisconnect();
      this.connect();
    } else if (this.pingRetryCount > 1) {
      this.log.info("第" + this.pingRetryCount + "次，尝试ping。");
    }
  }

  private flushBatch(socket: VnWebsocket): void {
    this.inSlice = false;
    if (this.batch.length === 0) return;
    let bytes = this.batch[0] as Uint8Array;
    if (this.batch.length > 1) {
      bytes = new Uint8Array(this.batchBytes);
      let at = 0;
      for (const part of this.batch) {
        bytes.set(part, at);
        at += part.length;
      }
    }
    this.batch.length = 0;
    this.batchBytes = 0;
    socket.send(bytes);
  }

  /** Closes and forgets the socket; what it delivered before is still handled, in order. */
  private closeSocket(): void {
    this.keyReady = false;
    this.stopConnackTimer();
    if (!this.socket) return;
    this.socket.close();
    this.socket = undefined;
  }
}
