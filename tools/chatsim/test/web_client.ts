// An IM client for tests built on the front end's own codec and link security (web/src/im), so
// that the simulator's wire code is checked against the other side's reading of the protocol.

import WebSocket from "ws";
import type { Logger } from "../../../web/src/lib/log";
import { Proto } from "../../../web/src/im/proto/proto";
import { PacketSplitter } from "../../../web/src/im/proto/unpacket";
import {
  ConnackPacket,
  ConnectPacket,
  DisconnectPacket,
  Packet,
  PingPacket,
  RecvackPacket,
  RecvPacket,
  SendackPacket,
  SendPacket,
  SubackPacket,
  SubPacket,
} from "../../../web/src/im/proto/packets";
import { PacketType } from "../../../web/src/im/proto/packet_type";
import { SecurityManager } from "../../../web/src/im/security/security_manager";
import { openRecv } from "../../../web/src/im/security/msg_key";
import { generateKeyPair } from "../../../web/src/im/security/x25519";

const quiet: Logger = { info: () => {}, warn: () => {}, error: () => {} };

export interface Received {
  packet: RecvPacket;
  /** The decrypted content JSON, or undefined when the msgKey check failed. */
  content: Record<string, unknown> | undefined;
  error?: string;
}

export class WebClient {
  readonly security = new SecurityManager();
  readonly proto = new Proto(this.security, { logger: quiet });
  readonly splitter = new PacketSplitter(quiet);
  readonly packets: Packet[] = [];
  /** RECVs of messages (and those whose msgKey check failed). */
  readonly recvs: Received[] = [];
  /** RECVs of system commands (content type 99). */
  readonly commands: Received[] = [];
  readonly acks: SendackPacket[] = [];
  /** Sizes of the WebSocket messages that arrived. */
  readonly frames: number[] = [];
  connack: ConnackPacket | undefined;
  disconnect: DisconnectPacket | undefined;
  autoAck = true;
  closed = false;
  private clientSeq = 0;
  private waiters: (() => void)[] = [];
  private readonly keys = generateKeyPair();

  private constructor(readonly ws: WebSocket) {
    ws.on("message", (data: Buffer) => this.onData(new Uint8Array(data)));
    ws.on("close", () => {
      this.closed = true;
      this.wake();
    });
  }

  static open(addr: string): Promise<WebClient> {
    return new Promise((resolve, reject) => {
      const ws = new WebSocket(addr);
      ws.binaryType = "nodebuffer";
      ws.once("open", () => resolve(new WebClient(ws)));
      ws.once("error", reject);
    });
  }

  /** Opens a link and signs in; resolves with the CONNACK. */
  static async connect(addr: string, uid: string, token: string): Promise<WebClient> {
    const client = await WebClient.open(addr);
    await client.sendConnect(uid, token);
    return client;
  }

  async sendConnect(uid: string, token: string): Promise<ConnackPacket> {
    const p = new ConnectPacket();
    Object.assign(p, {
      version: 5,
      deviceFlag: 1,
      deviceID: "0123456789abcdef0123456789abcdefW",
      uid,
      token,
      clientTimestamp: Date.now(),
      clientKey: Buffer.from(this.keys.publicKey).toString("base64"),
    });
    this.write(p);
    await this.until(() => this.connack !== undefined || this.closed);
    if (!this.connack) throw new Error("closed before CONNACK");
    return this.connack;
  }

  private onData(bytes: Uint8Array): void {
    this.frames.push(bytes.length);
    const split = this.splitter.unpacket(bytes);
    if (split.error) throw new Error(split.error);
    for (const raw of split.packets) {
      const decoded = this.proto.decode(raw);
      if (!decoded.ok) throw new Error(decoded.error);
      const packet = decoded.value;
      this.packets.push(packet);
      if (packet instanceof ConnackPacket) {
        this.connack = packet;
        if (packet.reasonCode === 1) {
          const agreed = this.security.agree(this.keys.privateKey, packet.serverKey, packet.salt);
          if (!agreed.ok) throw new Error(agreed.error);
        }
      } else if (packet instanceof RecvPacket) {
        const opened = openRecv(this.security, packet);
        if (opened.ok) {
          const content = JSON.parse(new TextDecoder().decode(opened.value)) as Record<
            string,
            unknown
          >;
          (content.type === 99 ? this.commands : this.recvs).push({ packet, content });
          if (this.autoAck) this.write(RecvackPacket.answering(packet));
        } else {
          this.recvs.push({ packet, content: undefined, error: opened.error });
        }
      } else if (packet instanceof SendackPacket) {
        this.acks.push(packet);
      } else if (packet instanceof DisconnectPacket) {
        this.disconnect = packet;
      }
    }
    this.wake();
  }

  write(packet: Packet): void {
    const bytes = this.proto.encode(packet);
    if (!bytes.ok) throw new Error(bytes.error);
    this.ws.send(bytes.value);
  }

  writeRaw(bytes: Uint8Array): void {
    this.ws.send(bytes);
  }

  /** A SEND of the content to the channel; gives the packet (its clientSeq and clientMsgNo). */
  send(
    content: Record<string, unknown>,
    channelId: string,
    channelType: number,
    clientMsgNo = "",
  ): SendPacket {
    const p = new SendPacket();
    p.reddot = true;
    p.clientSeq = ++this.clientSeq;
    p.clientMsgNo = clientMsgNo;
    p.channelID = channelId;
    p.channelType = channelType;
    p.payload = new TextEncoder().encode(JSON.stringify(content));
    this.write(p);
    return p;
  }

  ping(): void {
    this.write(new PingPacket());
  }

  sub(channelId: string, channelType: number, action = 0): void {
    const p = new SubPacket();
    Object.assign(p, { channelID: channelId, channelType, action, param: "{}" });
    this.write(p);
  }

  count(type: PacketType): number {
    return this.packets.filter((p) => p.packetType === type).length;
  }

  subacks(): SubackPacket[] {
    return this.packets.filter((p): p is SubackPacket => p instanceof SubackPacket);
  }

  ackOf(clientSeq: number): SendackPacket | undefined {
    return this.acks.find((a) => a.clientSeq === clientSeq);
  }

  private wake(): void {
    const waiting = this.waiters;
    this.waiters = [];
    for (const w of waiting) w();
  }

  /** Resolves once `done()` holds; rejects after `ms`. */
  async until(done: () => boolean, ms = 10_000): Promise<void> {
    const deadline = Date.now() + ms;
    while (!done()) {
      const left = deadline - Date.now();
      if (left <= 0) throw new Error("timed out waiting for the link");
      await new Promise<void>((resolve) => {
        const t = setTimeout(resolve, Math.min(left, 50));
        this.waiters.push(() => {
          clearTimeout(t);
          resolve();
        });
      });
    }
  }

  close(): void {
    this.ws.close();
  }
}
