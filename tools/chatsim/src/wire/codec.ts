// Packets to bytes and back, in both directions of the link. `version` is the protocol version
// the server announced on this link: from 3 on, SEND and RECV carry `expire`.

import { Reader, WireError, Writer, readRemainingLength, remainingLengthBytes } from "./bytes.ts";
import { NO_FLAGS, PacketType, Setting, packetName, type Flags, type Packet } from "./packets.ts";

function flagBits(f: Flags): number {
  return (f.dup ? 8 : 0) | (f.syncOnce ? 4 : 0) | (f.reddot ? 2 : 0) | (f.noPersist ? 1 : 0);
}

function flagsOf(first: number): Flags {
  return {
    dup: (first & 8) !== 0,
    syncOnce: (first & 4) !== 0,
    reddot: (first & 2) !== 0,
    noPersist: (first & 1) !== 0,
  };
}

function frame(type: number, low: number, body: Buffer): Buffer {
  const length = remainingLengthBytes(body.length);
  const out = Buffer.allocUnsafe(1 + length.length + body.length);
  out[0] = (type << 4) | low;
  for (let i = 0; i < length.length; i++) out[1 + i] = length[i] as number;
  body.copy(out, 1 + length.length);
  return out;
}

export function encodePacket(p: Packet, version: number): Buffer {
  const w = new Writer();
  switch (p.type) {
    case PacketType.PING:
    case PacketType.PONG:
      return Buffer.of(p.type << 4);
    case PacketType.CONNECT:
      w.u8(p.version).u8(p.deviceFlag).str(p.deviceId).str(p.uid).str(p.token);
      w.u64(p.clientTimestamp).str(p.clientKey);
      return frame(p.type, 0, w.bytes());
    case PacketType.CONNACK: {
      const has = p.serverVersion !== undefined;
      if (has) w.u8(p.serverVersion as number);
      w.u64(p.timeDiff).u8(p.reasonCode).str(p.serverKey).str(p.salt);
      if (has && (p.serverVersion as number) >= 4) w.u64(p.nodeId);
      return frame(p.type, has ? 1 : 0, w.bytes());
    }
    case PacketType.SEND:
      w.u8(p.setting).u32(p.clientSeq).str(p.clientMsgNo).str(p.channelId).u8(p.channelType);
      if (version >= 3) w.u32(p.expire);
      w.str(p.msgKey);
      if (p.setting & Setting.TOPIC) w.str(p.topic);
      w.raw(p.payload);
      return frame(p.type, flagBits(p.flags), w.bytes());
    case PacketType.SENDACK:
      w.u64(p.messageId).u32(p.clientSeq).u32(p.messageSeq).u8(p.reasonCode);
      return frame(p.type, 0, w.bytes());
    case PacketType.RECV:
      w.u8(p.setting).str(p.msgKey).str(p.fromUid).str(p.channelId).u8(p.channelType);
      if (version >= 3) w.u32(p.expire);
      w.str(p.clientMsgNo).u64(p.messageId).u32(p.messageSeq).u32(p.timestamp);
      if (p.setting & Setting.TOPIC) w.str(p.topic);
      w.raw(p.payload);
      return frame(p.type, flagBits(p.flags), w.bytes());
    case PacketType.RECVACK:
      w.u64(p.messageId).u32(p.messageSeq);
      return frame(p.type, flagBits(p.flags), w.bytes());
    case PacketType.DISCONNECT:
      w.u8(p.reasonCode).str(p.reason);
      return frame(p.type, 0, w.bytes());
    case PacketType.SUB:
      w.u8(p.setting).str(p.clientMsgNo).str(p.channelId).u8(p.channelType).u8(p.action);
      w.str(p.param);
      return frame(p.type, 0, w.bytes());
    case PacketType.SUBACK:
      w.str(p.clientMsgNo).str(p.channelId).u8(p.channelType).u8(p.action).u8(p.reasonCode);
      return frame(p.type, 0, w.bytes());
    case PacketType.EVENT:
      w.str(p.id).str(p.eventType).u64(p.timestamp).raw(p.data);
      return frame(p.type, 0, w.bytes());
  }
}

/** The record of the bytes of exactly one packet; throws `WireError` on malformed bytes. */
export function decodePacket(bytes: Uint8Array, version: number): Packet {
  if (bytes.length === 0) throw new WireError("empty packet");
  const first = bytes[0] as number;
  const type = first >> 4;
  if (type === PacketType.PING || type === PacketType.PONG) {
    if (bytes.length !== 1) throw new WireError(`${packetName[type]} carries a body`);
    return { type };
  }
  const length = readRemainingLength(bytes, 1);
  if (length === "incomplete") throw new WireError("packet ends inside its remaining length");
  const start = 1 + length.size;
  const end = start + length.value;
  if (end > bytes.length) throw new WireError("packet is shorter than its remaining length");
  if (end < bytes.length) throw new WireError("bytes after the end of the packet");
  const r = new Reader(bytes, start, end);
  const flags = flagsOf(first);
  let packet: Packet;
  switch (type) {
    case PacketType.CONNECT:
      packet = {
        type,
        version: r.u8("version"),
        deviceFlag: r.u8("deviceFlag"),
        deviceId: r.str("deviceID"),
        uid: r.str("uid"),
        token: r.str("token"),
        clientTimestamp: r.u64("clientTimestamp"),
        clientKey: r.str("clientKey"),
      };
      break;
    case PacketType.CONNACK: {
      const serverVersion = first & 1 ? r.u8("serverVersion") : undefined;
      packet = {
        type,
        serverVersion,
        timeDiff: r.u64("timeDiff"),
        reasonCode: r.u8("reasonCode"),
        serverKey: r.str("serverKey"),
        salt: r.str("salt"),
        nodeId: serverVersion !== undefined && serverVersion >= 4 ? r.u64("nodeId") : 0n,
      };
      break;
    }
    case PacketType.SEND: {
      const setting = r.u8("setting");
      const clientSeq = r.u32("clientSeq");
      const clientMsgNo = r.str("clientMsgNo");
      const channelId = r.str("channelID");
      const channelType = r.u8("channelType");
      const expire = version >= 3 ? r.u32("expire") : 0;
      const msgKey = r.str("msgKey");
      const topic = setting & Setting.TOPIC ? r.str("topic") : "";
      packet = {
        type,
        flags,
        setting,
        clientSeq,
        clientMsgNo,
        channelId,
        channelType,
        expire,
        msgKey,
        topic,
        payload: r.rest(),
      };
      break;
    }
    case PacketType.SENDACK:
      packet = {
        type,
        messageId: r.u64("messageID"),
        clientSeq: r.u32("clientSeq"),
        messageSeq: r.u32("messageSeq"),
        reasonCode: r.u8("reasonCode"),
      };
      break;
    case PacketType.RECV: {
      const setting = r.u8("setting");
      const msgKey = r.str("msgKey");
      const fromUid = r.str("fromUID");
      const channelId = r.str("channelID");
      const channelType = r.u8("channelType");
      const expire = version >= 3 ? r.u32("expire") : 0;
      const clientMsgNo = r.str("clientMsgNo");
      const messageId = r.u64("messageID");
      const messageSeq = r.u32("messageSeq");
      const timestamp = r.u32("timestamp");
      const topic = setting & Setting.TOPIC ? r.str("topic") : "";
      packet = {
        type,
        flags,
        setting,
        msgKey,
        fromUid,
        channelId,
        channelType,
        expire,
        clientMsgNo,
        messageId,
        messageSeq,
        timestamp,
        topic,
        payload: r.rest(),
      };
      break;
    }
    case PacketType.RECVACK:
      packet = { type, flags, messageId: r.u64("messageID"), messageSeq: r.u32("messageSeq") };
      break;
    case PacketType.DISCONNECT:
      packet = { type, reasonCode: r.u8("reasonCode"), reason: r.str("reason") };
      break;
    case PacketType.SUB:
      packet = {
        type,
        setting: r.u8("setting"),
        clientMsgNo: r.str("clientMsgNo"),
        channelId: r.str("channelID"),
        channelType: r.u8("channelType"),
        action: r.u8("action"),
        param: r.str("param"),
      };
      break;
    case PacketType.SUBACK:
      packet = {
        type,
        clientMsgNo: r.str("clientMsgNo"),
        channelId: r.str("channelID"),
        channelType: r.u8("channelType"),
        action: r.u8("action"),
        reasonCode: r.u8("reasonCode"),
      };
      break;
    case PacketType.EVENT:
      packet = {
        type,
        id: r.str("id"),
        eventType: r.str("type"),
        timestamp: r.u64("timestamp"),
        data: r.rest(),
      };
      break;
    default:
      throw new WireError(`unsupported packet type ${type}`);
  }
  if (r.offset !== end) throw new WireError(`${packetName[type]} has bytes after its last field`);
  return packet;
}

export { NO_FLAGS };
