// The IM link's codec: packets to bytes and back. SEND payloads are encrypted and their
// `msgKey` computed while encoding, with the link key in force at that moment.

import { fail, ok, type Result } from "../../lib/result";
import { consoleLogger, type Logger } from "../../lib/log";
import { Md5Hasher } from "../security/md5";
import { msgKeyOf, sendVerificationText } from "../security/msg_key";
import type { SecurityManager } from "../security/security_manager";
import { newClientMsgNo, type RandomFill } from "./client_msg_no";
import { CodecError } from "./codec_error";
import { Decoder } from "./decoder";
import { Encoder } from "./encoder";
import { PacketType, packetTypeName } from "./packet_type";
import {
  ConnackPacket,
  ConnectPacket,
  DisconnectPacket,
  EventPacket,
  Packet,
  PingPacket,
  PongPacket,
  RecvackPacket,
  RecvPacket,
  SendackPacket,
  SendPacket,
  SubackPacket,
  SubPacket,
} from "./packets";
import { encodeRemainingLength } from "./remaining_length";
import { Setting } from "./setting";

type BodyEncoder = (packet: Packet, enc: Encoder) => void;
type BodyDecoder = (dec: Decoder, header: Packet) => Packet;

export interface ProtoOptions {
  logger?: Logger;
  /** The random source of new client message numbers (tests pass a fixed one). */
  random?: RandomFill;
}

function copyHeader<T extends Packet>(target: T, header: Packet): T {
  target.noPersist = header.noPersist;
  target.reddot = header.reddot;
  target.syncOnce = header.syncOnce;
  target.dup = header.dup;
  target.remainingLength = header.remainingLength;
  target.hasServerVersion = header.hasServerVersion;
  return target;
}

/** A RECVACK: header byte, remaining length, 64-bit id, 32-bit sequence. */
const RECVACK_BYTES = 14;

function putUint32(out: Uint8Array, at: number, value: number): void {
  out[at] = value >>> 24;
  out[at + 1] = (value >>> 16) & 0xff;
  out[at + 2] = (value >>> 8) & 0xff;
  out[at + 3] = value & 0xff;
}

export class Proto {
  /** The server's protocol version: 0 until a CONNACK announces one. */
  serverVersion = 0;

  private readonly log: Logger;
  private readonly random: RandomFill | undefined;
  private readonly encoders = new Map<number, BodyEncoder>();
  private readonly decoders = new Map<number, BodyDecoder>();
  private readonly md5 = new Md5Hasher();
  /** The header flags of the packet being decoded, copied into its record. */
  private readonly header = new Packet(PacketType.Reserved);

  constructor(
    private readonly security: SecurityManager,
    options: ProtoOptions = {},
  ) {
    this.log = options.logger ?? consoleLogger("【IM】");
    this.random = options.random;
    this.encoders.set(PacketType.CONNECT, (p, e) => this.encodeConnect(p as ConnectPacket, e));
    this.encoders.set(PacketType.SEND, (p, e) => this.encodeSend(p as SendPacket, e));
    this.encoders.set(PacketType.RECVACK, (p, e) => this.encodeRecvackBody(p as RecvackPacket, e));
    this.encoders.set(PacketType.SUB, (p, e) => this.encodeSub(p as SubPacket, e));
    this.decoders.set(PacketType.CONNACK, (d, h) => this.decodeConnack(d, h));
    this.decoders.set(PacketType.RECV, (d, h) => this.decodeRecv(d, h));
    this.decoders.set(PacketType.SENDACK, (d, h) => this.decodeSendack(d, h));
    this.decoders.set(PacketType.DISCONNECT, (d, h) => this.decodeDisconnect(d, h));
    this.decoders.set(PacketType.SUBACK, (d, h) => this.decodeSuback(d, h));
    this.decoders.set(PacketType.Event, (d, h) => this.decodeEvent(d, h));
  }

  /** Header byte, remaining length and body; PING and PONG are the header byte alone. */
  encode(packet: Packet): Result<Uint8Array> {
    const type = packet.packetType;
    if (type === PacketType.PING || type === PacketType.PONG) {
      return ok(Uint8Array.of(type << 4));
    }
    const bodyEncoder = this.encoders.get(type);
    if (!bodyEncoder) return fail(`no encoder for packet type ${packetTypeName(type)}`);
    try {
      const body = new Encoder();
      bodyEncoder(packet, body);
      const bytes = body.toUint8Array();
      const header =
        (type << 4) |
        (packet.dup ? 8 : 0) |
        (packet.syncOnce ? 4 : 0) |
        (packet.reddot ? 2 : 0) |
        (packet.noPersist ? 1 : 0);
      const length = encodeRemainingLength(bytes.length);
      const out = new Uint8Array(1 + length.length + bytes.length);
      out[0] = header;
      out.set(length, 1);
      out.set(bytes, 1 + length.length);
      return ok(out);
    } catch (error) {
      return fail(error instanceof Error ? error.message : String(error));
    }
  }

  /**
   * The RECVACK answering a RECV (its id and sequence, its header flags but `dup`): the bytes
   * `encode(RecvackPacket.answering(recv))` gives, written without the packet record.
   */
  encodeRecvack(recv: RecvPacket): Result<Uint8Array> {
    const id = recv.messageID;
    let high = 0;
    let low = 0;
    const digits = typeof id === "string" ? id.length : 0;
    for (let i = 0; i < digits && high < 0x1_0000_0000; i++) {
      const digit = id.charCodeAt(i) - 0x30;
      if (digit < 0 || digit > 9) high = Infinity;
      // both halves times ten stay below 2^36, exact as numbers
      const lowTen = low * 10 + digit;
      low = lowTen % 0x1_0000_0000;
      high = high * 10 + Math.floor(lowTen / 0x1_0000_0000);
    }
    if (digits === 0 || !(high < 0x1_0000_0000)) return this.encode(RecvackPacket.answering(recv));
    const out = new Uint8Array(RECVACK_BYTES);
    out[0] =
      (PacketType.RECVACK << 4) |
      (recv.syncOnce ? 4 : 0) |
      (recv.reddot ? 2 : 0) |
      (recv.noPersist ? 1 : 0);
    out[1] = RECVACK_BYTES - 2;
    putUint32(out, 2, high);
    putUint32(out, 6, low);
    putUint32(out, 10, recv.messageSeq >>> 0);
    return ok(out);
  }

  /** The packet record of the bytes of exactly one packet. */
  decode(bytes: Uint8Array): Result<Packet> {
    try {
      const dec = new Decoder(bytes);
      const first = dec.readByte();
      const type = first >> 4;
      const header = this.header;
      header.dup = (first & 8) !== 0;
      header.syncOnce = (first & 4) !== 0;
      header.reddot = (first & 2) !== 0;
      header.noPersist = (first & 1) !== 0;
      header.remainingLength = 0;
      header.hasServerVersion = false;
      if (type === PacketType.PING) return ok(copyHeader(new PingPacket(), header));
      if (type === PacketType.PONG) return ok(copyHeader(new PongPacket(), header));
      header.remainingLength = dec.readVariableLength();
      if (type === PacketType.CONNACK) header.hasServerVersion = (first & 1) !== 0;
      const bodyDecoder = this.decoders.get(type);
      if (!bodyDecoder) {
        this.log.warn("不支持的协议包->", type);
        return fail(`unsupported packet type ${type}`);
      }
      const end = dec.offset + header.remainingLength;
      if (end > bytes.length) return fail("packet is shorter than its remaining length");
      return ok(bodyDecoder(dec.narrow(end), header));
    } catch (error) {
      if (error instanceof CodecError) return fail(error.message);
      throw error;
    }
  }

  private encodeConnect(p: ConnectPacket, e: Encoder): void {
    e.writeUint8(p.version);
    e.writeUint8(p.deviceFlag);
    e.writeString(p.deviceID);
    e.writeString(p.uid);
    e.writeString(p.token);
    e.writeInt64(p.clientTimestamp);
    e.writeString(p.clientKey);
  }

  private encodeSend(p: SendPacket, e: Encoder): void {
    if (!p.clientMsgNo) p.clientMsgNo = newClientMsgNo(this.random);
    const encrypted = this.security.encryption2(p.payload);
    if (!encrypted.ok) throw new CodecError(encrypted.error);
    const msgKey = msgKeyOf(this.security, sendVerificationText(p, encrypted.value), this.md5);
    if (!msgKey.ok) throw new CodecError(msgKey.error);
    p.msgKey = msgKey.value;
    e.writeByte(p.setting.toUint8());
    e.writeInt32(p.clientSeq);
    e.writeString(p.clientMsgNo);
    e.writeString(p.channelID);
    e.writeUint8(p.channelType);
    if (this.serverVersion >= 3) e.writeInt32(p.expire);
    e.writeString(msgKey.value);
    if (p.setting.topic) e.writeString(p.topic);
    for (let i = 0; i < encrypted.value.length; i++) e.writeByte(encrypted.value.charCodeAt(i));
  }

  private encodeRecvackBody(p: RecvackPacket, e: Encoder): void {
    e.writeInt64(p.messageID);
    e.writeInt32(p.messageSeq);
  }

  private encodeSub(p: SubPacket, e: Encoder): void {
    e.writeUint8(p.setting);
    e.writeString(p.clientMsgNo);
    e.writeString(p.channelID);
    e.writeUint8(p.channelType);
    e.writeUint8(p.action);
    e.writeString(p.param);
  }

  private decodeConnack(d: Decoder, header: Packet): Packet {
    const p = copyHeader(new ConnackPacket(), header);
    let ownVersion = 0;
    if (p.hasServerVersion) {
      ownVersion = d.readByte();
      p.serverVersion = ownVersion;
      this.serverVersion = ownVersion;
      this.log.info("服务器协议版本:", ownVersion);
    }
    p.timeDiff = d.readInt64();
    p.reasonCode = d.readByte();
    p.serverKey = d.readString();
    p.salt = d.readString();
    if (ownVersion >= 4) p.nodeId = d.readInt64();
    return p;
  }

  private decodeRecv(d: Decoder, header: Packet): Packet {
    const p = copyHeader(new RecvPacket(Setting.fromUint8(d.readByte())), header);
    p.msgKey = d.readString();
    p.fromUID = d.readString();
    p.channelID = d.readString();
    p.channelType = d.readByte();
    if (this.serverVersion >= 3) p.expire = d.readInt32();
    p.clientMsgNo = d.readString();
    p.messageID = d.readInt64Text();
    p.messageSeq = d.readInt32();
    p.timestamp = d.readInt32();
    if (p.setting.topic) p.topic = d.readString();
    // the payload is checked and decrypted as soon as the packet is handled, then let go
    p.payload = d.readRemainingView();
    return p;
  }

  private decodeSendack(d: Decoder, header: Packet): Packet {
    const p = copyHeader(new SendackPacket(), header);
    p.messageID = d.readInt64();
    p.clientSeq = d.readInt32();
    p.messageSeq = d.readInt32();
    p.reasonCode = d.readByte();
    return p;
  }

  private decodeDisconnect(d: Decoder, header: Packet): Packet {
    const p = copyHeader(new DisconnectPacket(), header);
    p.reasonCode = d.readByte();
    p.reason = d.readString();
    return p;
  }

  private decodeSuback(d: Decoder, header: Packet): Packet {
    const p = copyHeader(new SubackPacket(), header);
    p.clientMsgNo = d.readString();
    p.channelID = d.readString();
    p.channelType = d.readByte();
    p.action = d.readByte();
    p.reasonCode = d.readByte();
    return p;
  }

  private decodeEvent(d: Decoder, header: Packet): Packet {
    const p = copyHeader(new EventPacket(), header);
    p.id = d.readString();
    p.type = d.readString();
    p.timestamp = d.readInt64().toNumber();
    p.data = d.readRemaining();
    return p;
  }
}
