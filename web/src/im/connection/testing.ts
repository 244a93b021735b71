// In-memory sockets and a scripted IM server for the link's unit tests: the test decides when a
// socket opens, what the server answers and when it closes.

import BigNumber from "bignumber.js";
import { decodeBase64, encodeBase64 } from "../../lib/base64";
import { utf8Encode } from "../../lib/utf8";
import { PacketType } from "../proto/packet_type";
import {
  ConnackPacket,
  RecvPacket,
  SendackPacket,
  type ConnectPacket,
  type Packet,
  type SendPacket,
} from "../proto/packets";
import { PacketSplitter } from "../proto/unpacket";
import { Setting } from "../proto/setting";
import { msgKeyOf, recvVerificationText } from "../security/msg_key";
import { deriveLinkKeys, SecurityManager } from "../security/security_manager";
import { generateKeyPair, sharedSecret } from "../security/x25519";
import { Peer } from "../testing/peer";
import { silentLogger } from "../../lib/log";
import type { WebSocketLike } from "./vn_websocket";

export class FakeSocket implements WebSocketLike {
  binaryType = "blob";
  readyState = 0;
  onopen: ((event: unknown) => void) | null = null;
  onmessage: ((event: { data: unknown }) => void) | null = null;
  onclose: ((event: unknown) => void) | null = null;
  onerror: ((event: unknown) => void) | null = null;
  /** Every WebSocket message the client sent, in order. */
  readonly sent: Uint8Array[] = [];
  closedByClient = false;

  constructor(readonly addr: string) {}

  send(data: Uint8Array): void {
    if (this.readyState !== 1) throw new Error("send on a socket that is not open");
    this.sent.push(Uint8Array.from(data));
  }

  close(): void {
    this.closedByClient = true;
    this.readyState = 3;
  }

  open(): void {
    this.readyState = 1;
    this.onopen?.({});
  }

  deliver(bytes: Uint8Array): void {
    const copy = Uint8Array.from(bytes);
    this.onmessage?.({ data: copy.buffer });
  }

  serverClose(): void {
    this.readyState = 3;
    this.onclose?.({});
  }

  error(): void {
    this.onerror?.({});
  }
}

/** The server's side of one socket: reads the client's packets, answers with real keys. */
export class FakeServerLink {
  readonly peer: Peer;
  readonly security = new SecurityManager();
  private readonly splitter = new PacketSplitter(silentLogger);
  private read = 0;
  private readonly packets: Packet[] = [];

  constructor(
    readonly socket: FakeSocket,
    version = 0,
  ) {
    this.peer = new Peer(version);
  }

  /** The client's packets received so far (each WebSocket message split into packets). */
  received(): Packet[] {
    for (; this.read < this.socket.sent.length; this.read++) {
      const message = this.socket.sent[this.read] as Uint8Array;
      // the client's PING is the header byte alone, sent as a message of its own
      if (message.length === 1 && message[0] === PacketType.PING << 4) {
        this.packets.push(this.peer.read(message));
        continue;
      }
      for (const bytes of this.splitter.unpacket(message).packets) {
        this.packets.push(this.peer.read(bytes));
      }
    }
    return this.packets;
  }

  ofType<T extends Packet>(type: number): T[] {
    return this.received().filter((p) => p.packetType === type) as T[];
  }

  connect(): ConnectPacket {
    const p = this.ofType<ConnectPacket>(PacketType.CONNECT)[0];
    if (!p) throw new Error("no CONNECT yet");
    return p;
  }

  /** Answers the CONNECT; with reason code 1 both sides then hold the same key. */
  connack(reasonCode = 1, options: { version?: number; nodeId?: number; salt?: string } = {}) {
    const server = generateKeyPair();
    const p = new ConnackPacket();
    if (options.version !== undefined) {
      p.hasServerVersion = true;
      p.serverVersion = options.version;
      this.peer.version = options.version;
    }
    p.reasonCode = reasonCode;
    p.serverKey = encodeBase64(server.publicKey);
    p.salt = options.salt ?? "salt-of-the-link-0123";
    p.nodeId = new BigNumber(options.nodeId ?? 0);
    const client = decodeBase64(this.connect().clientKey);
    if (!client.ok) throw new Error(client.error);
    const secret = sharedSecret(server.privateKey, client.value);
    if (!secret.ok) throw new Error(secret.error);
    this.security.setKeys(deriveLinkKeys(secret.value, p.salt));
    this.socket.deliver(this.peer.connack(p));
  }

  /** The content JSON of a SEND, decrypted with the server's key. */
  payloadOf(p: SendPacket): unknown {
    const plain = this.security.decryption(p.payload);
    if (!plain.ok) throw new Error(plain.error);
    return JSON.parse(new TextDecoder().decode(plain.value));
  }

  sendack(clientSeq: number, reasonCode = 1, messageID = 1000 + clientSeq): Uint8Array {
    const p = new SendackPacket();
    p.clientSeq = clientSeq;
    p.messageID = new BigNumber(messageID);
    p.messageSeq = clientSeq;
    p.reasonCode = reasonCode;
    return this.peer.sendack(p);
  }

  /** A RECV of `content` (an object, or its JSON text) with a correct msgKey unless `tamper`
   *  changes the packet afterwards. */
  recv(
    content: object | string,
    fields: Partial<
      Pick<RecvPacket, "fromUID" | "channelID" | "channelType" | "messageID" | "clientMsgNo">
    > & {
      messageSeq?: number;
      reddot?: boolean;
      syncOnce?: boolean;
      noPersist?: boolean;
    } = {},
    tamper?: (p: RecvPacket) => void,
  ): Uint8Array {
    const p = new RecvPacket();
    p.setting = new Setting();
    p.fromUID = fields.fromUID ?? "u2";
    p.channelID = fields.channelID ?? "u2";
    p.channelType = fields.channelType ?? 1;
    p.clientMsgNo = fields.clientMsgNo ?? "c" + (fields.messageSeq ?? 1);
    p.messageID = fields.messageID ?? String(5000 + (fields.messageSeq ?? 1));
    p.messageSeq = fields.messageSeq ?? 1;
    p.timestamp = 1_700_000_000;
    p.reddot = fields.reddot ?? true;
    p.syncOnce = fields.syncOnce ?? false;
    p.noPersist = fields.noPersist ?? false;
    const encrypted = this.security.encryption(
      typeof content === "string" ? content : JSON.stringify(content),
    );
    if (!encrypted.ok) throw new Error(encrypted.error);
    p.payload = utf8Encode(encrypted.value);
    const key = msgKeyOf(this.security, recvVerificationText(p, encrypted.value));
    if (!key.ok) throw new Error(key.error);
    p.msgKey = key.value;
    tamper?.(p);
    return this.peer.recv(p);
  }
}

/** A socket factory that keeps every socket it made. */
export function fakeSockets(): { factory: (addr: string) => FakeSocket; sockets: FakeSocket[] } {
  const sockets: FakeSocket[] = [];
  return {
    sockets,
    factory: (addr) => {
      const socket = new FakeSocket(addr);
      sockets.push(socket);
      return socket;
    },
  };
}
