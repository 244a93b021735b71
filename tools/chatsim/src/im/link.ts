// One IM connection: CONNECT check and key agreement, then SEND, RECVACK, PING and SUB from the
// client; RECV, SENDACK, PONG, SUBACK and DISCONNECT to it. Bad input is logged and answered,
// never thrown out of here.

import { randomBytes } from "node:crypto";
import type { WebSocket } from "ws";
import { log } from "../log.ts";
import { WireError } from "../wire/bytes.ts";
import { decodePacket, encodePacket } from "../wire/codec.ts";
import {
  LinkCipher,
  generateKeyPair,
  recvVerificationText,
  sendVerificationText,
} from "../wire/crypto.ts";
import {
  PacketType,
  packetName,
  type Packet,
  type RecvPacket,
  type SendPacket,
} from "../wire/packets.ts";
import { PacketSplitter } from "../wire/splitter.ts";
import type { Message } from "../state/world.ts";
import type { Hub } from "./hub.ts";

export const Reason = {
  success: 1,
  authFail: 2,
  subscriberNotExist: 3,
  inBlacklist: 4,
  channelNotExist: 5,
  msgKeyError: 8,
  payloadDecodeError: 9,
  notAllowSend: 11,
  connectKick: 12,
  systemError: 15,
  clientKeyIsEmpty: 21,
} as const;

const utf8 = new TextDecoder("utf-8", { fatal: true });

const SALT_CHARS = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

function newSalt(): string {
  const bytes = randomBytes(16);
  let s = "";
  for (const b of bytes) s += SALT_CHARS[b % SALT_CHARS.length];
  return s;
}

export class Link {
  uid = "";
  deviceFlag = 0;
  deviceId = "";
  connected = false;
  closed = false;
  /** Left unanswered on purpose (fault `silent_connect`): whatever the client sends is ignored. */
  silent = false;
  /** The protocol version announced in this link's CONNACK (0 when none). */
  version = 0;
  cipher: LinkCipher | undefined;
  readonly subscriptions = new Set<string>();
  private readonly splitter = new PacketSplitter();
  private coalesced: Buffer[] = [];
  private coalesceTimer: NodeJS.Timeout | undefined;
  private corked = false;

  constructor(
    readonly id: number,
    private readonly ws: WebSocket,
    private readonly hub: Hub,
  ) {
    ws.on("message", (data, isBinary) => this.onMessage(data as Buffer, isBinary));
    ws.on("close", () => this.onClose());
    ws.on("error", (error) =>
      log.warn("link socket error", { link: this.id, error: error.message }),
    );
  }

  private onMessage(data: Buffer | Buffer[], isBinary: boolean): void {
    if (this.closed || this.silent) return;
    const bytes = Array.isArray(data) ? Buffer.concat(data) : data;
    if (!isBinary) {
      log.warn("text message on the IM link ignored", { link: this.id, uid: this.uid });
      return;
    }
    let packets: Buffer[];
    try {
      packets = this.splitter.push(bytes);
    } catch (error) {
      this.refuse(`malformed bytes: ${(error as Error).message}`);
      return;
    }
    for (const raw of packets) {
      if (this.closed) return;
      let packet: Packet;
      try {
        packet = decodePacket(raw, this.version);
      } catch (error) {
        const what = error instanceof WireError ? error.message : String(error);
        this.refuse(`malformed ${packetName[(raw[0] ?? 0) >> 4] ?? "packet"}: ${what}`);
        return;
      }
      try {
        this.handle(packet);
      } catch (error) {
        log.warn("packet handling failed", { link: this.id, uid: this.uid, error: String(error) });
      }
    }
  }

  /** A client that sent bytes the protocol does not allow is told so and dropped. */
  private refuse(why: string): void {
    log.warn("bad input on the IM link", { link: this.id, uid: this.uid, why });
    this.disconnect(Reason.systemError, why);
  }

  private handle(packet: Packet): void {
    if (packet.type !== PacketType.CONNECT && !this.connected) {
      this.refuse(`${packetName[packet.type]} before a successful CONNECT`);
      return;
    }
    switch (packet.type) {
      case PacketType.CONNECT:
        this.onConnect(packet);
        return;
      case PacketType.SEND:
        this.onSend(packet);
        return;
      case PacketType.RECVACK:
        this.hub.recordRecvack(this, packet);
        return;
      case PacketType.PING:
        if (this.hub.faults.linkFault("ignore_pings", this.uid)) {
          log.info("PING ignored (fault)", { link: this.id });
          return;
        }
        this.write(encodePacket({ type: PacketType.PONG }, this.version));
        return;
      case PacketType.PONG:
        return;
      case PacketType.SUB: {
        const key = `${packet.channelType}:${packet.channelId}`;
        if (packet.action === 0) this.subscriptions.add(key);
        else this.subscriptions.delete(key);
        this.write(
          encodePacket(
            {
              type: PacketType.SUBACK,
              clientMsgNo: packet.clientMsgNo,
              channelId: packet.channelId,
              channelType: packet.channelType,
              action: packet.action,
              reasonCode: Reason.success,
            },
            this.version,
          ),
        );
        return;
      }
      default:
        log.warn("packet the client must not send ignored", {
          link: this.id,
          uid: this.uid,
          type: packetName[packet.type],
        });
    }
  }

  private onConnect(p: Extract<Packet, { type: 1 }>): void {
    if (this.connected) {
      this.refuse("a second CONNECT on one link");
      return;
    }
    const settings = this.hub.settings;
    const serverVersion = settings.serverVersion ?? undefined;
    const refuse = (code: number, why: string) => {
      log.warn("CONNECT refused", { link: this.id, uid: p.uid, code, why });
      this.write(
        encodePacket(
          {
            type: PacketType.CONNACK,
            serverVersion,
            timeDiff: 0n,
            reasonCode: code,
            serverKey: "",
            salt: "",
            nodeId: settings.nodeId,
          },
          0,
        ),
      );
      // a refused link has nothing more to say; the client sees it close a moment later
      setTimeout(() => this.close(), 100).unref();
    };
    if (this.hub.faults.linkFault("silent_connect", p.uid, true)) {
      log.info("CONNECT left unanswered (fault)", { link: this.id, uid: p.uid });
      this.silent = true;
      return;
    }
    const forced = this.hub.faults.linkFault("refuse_connack", p.uid, true);
    if (forced) {
      refuse(forced.code ?? Reason.authFail, "refused on demand");
      return;
    }
    if (!this.hub.authenticate(p.uid, p.token)) {
      refuse(Reason.authFail, "unknown uid or token");
      return;
    }
    const clientKey = Buffer.from(p.clientKey, "base64");
    if (clientKey.length !== 32 || clientKey.toString("base64") !== p.clientKey) {
      refuse(Reason.clientKeyIsEmpty, "clientKey is not the Base64 of 32 bytes");
      return;
    }
    const pair = generateKeyPair();
    const salt = newSalt();
    try {
      this.cipher = LinkCipher.agree(pair.privateKey, clientKey, salt);
    } catch (error) {
      refuse(Reason.clientKeyIsEmpty, `key agreement failed: ${(error as Error).message}`);
      return;
    }
    this.uid = p.uid;
    this.deviceFlag = p.deviceFlag;
    this.deviceId = p.deviceId;
    this.version = serverVersion ?? 0;
    this.connected = true;
    this.write(
      encodePacket(
        {
          type: PacketType.CONNACK,
          serverVersion,
          timeDiff: 0n,
          reasonCode: Reason.success,
          serverKey: pair.publicKey.toString("base64"),
          salt,
          nodeId: settings.nodeId,
        },
        this.version,
      ),
    );
    this.hub.attach(this);
  }

  private onSend(p: SendPacket): void {
    const cipher = this.cipher as LinkCipher;
    const payloadText = p.payload.toString("latin1");
    const expected = cipher.msgKey(sendVerificationText(p, payloadText));
    const ack = (reasonCode: number, messageId = 0n, messageSeq = 0) =>
      this.hub.sendack(this, {
        type: PacketType.SENDACK,
        messageId,
        clientSeq: p.clientSeq,
        messageSeq,
        reasonCode,
      });
    if (expected !== p.msgKey) {
      log.warn("SEND with a wrong msgKey", {
        link: this.id,
        uid: this.uid,
        clientSeq: p.clientSeq,
      });
      this.hub.recordSend(this, p, undefined, Reason.msgKeyError);
      ack(Reason.msgKeyError);
      return;
    }
    let plain: string;
    try {
      plain = utf8.decode(cipher.decrypt(payloadText));
      JSON.parse(plain);
    } catch (error) {
      log.warn("SEND payload does not decrypt to JSON", {
        link: this.id,
        uid: this.uid,
        clientSeq: p.clientSeq,
        error: (error as Error).message,
      });
      this.hub.recordSend(this, p, undefined, Reason.payloadDecodeError);
      ack(Reason.payloadDecodeError);
      return;
    }
    this.hub.acceptSend(this, p, plain, ack);
  }

  /** The RECV of a stored message, sealed with this link's key. */
  recvBytes(m: Message, channelId: string): Buffer {
    const cipher = this.cipher as LinkCipher;
    const payload = cipher.encrypt(m.payloadText);
    const packet: RecvPacket = {
      type: PacketType.RECV,
      flags: {
        dup: false,
        syncOnce: m.header.syncOnce,
        reddot: m.header.reddot,
        noPersist: m.header.noPersist,
      },
      setting: m.setting,
      msgKey: "",
      fromUid: m.fromUid,
      channelId,
      channelType: m.channelType,
      expire: 0,
      clientMsgNo: m.clientMsgNo,
      messageId: m.messageId,
      messageSeq: m.messageSeq,
      timestamp: m.timestamp,
      topic: "",
      payload: Buffer.from(payload, "latin1"),
    };
    packet.msgKey = cipher.msgKey(recvVerificationText(packet, payload));
    if (this.hub.faults.linkFault("wrong_msg_key", this.uid, true)) {
      packet.msgKey = packet.msgKey.replace(/^./, (c) => (c === "0" ? "1" : "0"));
    }
    return encodePacket(packet, this.version);
  }

  /** Bytes to the client, cut or gathered as the faults in force say. */
  write(bytes: Buffer): void {
    if (this.closed) return;
    const faults = this.hub.faults;
    if (faults.linkFault("coalesce", this.uid)) {
      this.coalesced.push(bytes);
      const fault = faults.linkFault("coalesce", this.uid) ?? {};
      if (fault.count !== undefined && this.coalesced.length >= fault.count) this.flushCoalesced();
      else if (!this.coalesceTimer)
        this.coalesceTimer = setTimeout(() => this.flushCoalesced(), fault.ms ?? 30);
      return;
    }
    if (faults.linkFault("split_frames", this.uid)) {
      for (let i = 0; i < bytes.length; i++)
        this.ws.send(bytes.subarray(i, i + 1), { binary: true });
      return;
    }
    this.cork();
    this.ws.send(bytes, { binary: true });
  }

  /** Frames written in one turn of the event loop leave in one write (each its own frame). */
  private cork(): void {
    if (this.corked) return;
    const socket = (this.ws as unknown as { _socket?: { cork(): void; uncork(): void } })._socket;
    if (!socket) return;
    this.corked = true;
    socket.cork();
    process.nextTick(() => {
      this.corked = false;
      socket.uncork();
    });
  }

  private flushCoalesced(): void {
    if (this.coalesceTimer) clearTimeout(this.coalesceTimer);
    this.coalesceTimer = undefined;
    const all = Buffer.concat(this.coalesced);
    this.coalesced = [];
    if (!this.closed && all.length > 0) this.ws.send(all, { binary: true });
  }

  disconnect(reasonCode: number, reason: string): void {
    if (this.closed) return;
    if (this.coalesced.length > 0) this.flushCoalesced();
    this.ws.send(encodePacket({ type: PacketType.DISCONNECT, reasonCode, reason }, this.version), {
      binary: true,
    });
    this.close();
  }

  /** Ends the socket without a DISCONNECT (a lost link, as the client sees it). */
  close(): void {
    if (this.closed) return;
    this.closed = true;
    if (this.coalesceTimer) clearTimeout(this.coalesceTimer);
    this.ws.close(1000);
    setTimeout(() => this.ws.terminate(), 500).unref();
    this.hub.detach(this);
  }

  private onClose(): void {
    this.closed = true;
    if (this.coalesceTimer) clearTimeout(this.coalesceTimer);
    this.hub.detach(this);
  }
}
