// The server's side of the IM link, for tests: it encodes the packets the client only decodes
// and decodes the packets the client only encodes, on the same primitive encodings.

import BigNumber from "bignumber.js";
import { Decoder } from "../proto/decoder";
import { Encoder } from "../proto/encoder";
import { PacketType } from "../proto/packet_type";
import {
  ConnackPacket,
  ConnectPacket,
  DisconnectPacket,
  EventPacket,
  Packet,
  RecvackPacket,
  RecvPacket,
  SendackPacket,
  SendPacket,
  SubackPacket,
  SubPacket,
} from "../proto/packets";
import { encodeRemainingLength } from "../proto/remaining_length";
import { Setting } from "../proto/setting";

function frame(packet: Packet, body: Encoder, firstBits?: number): Uint8Array {
  const bytes = body.toUint8Array();
  const flags =
    firstBits ??
    (packet.dup ? 8 : 0) |
      (packet.syncOnce ? 4 : 0) |
      (packet.reddot ? 2 : 0) |
      (packet.noPersist ? 1 : 0);
  return Uint8Array.from([
    (packet.packetType << 4) | flags,
    ...encodeRemainingLength(bytes.length),
    ...bytes,
  ]);
}

export class Peer {
  /** The protocol version the peer speaks (governs `expire`). */
  constructor(public version = 0) {}

  connack(p: ConnackPacket): Uint8Array {
    const e = new Encoder();
    if (p.hasServerVersion) e.writeUint8(p.serverVersion);
    e.writeInt64(p.timeDiff);
    e.writeUint8(p.reasonCode);
    e.writeString(p.serverKey);
    e.writeString(p.salt);
    if (p.hasServerVersion && p.serverVersion >= 4) e.writeInt64(p.nodeId);
    return frame(p, e, p.hasServerVersion ? 1 : 0);
  }

  recv(p: RecvPacket): Uint8Array {
    const e = new Encoder();
    e.writeUint8(p.setting.toUint8());
    e.writeString(p.msgKey);
    e.writeString(p.fromUID);
    e.writeString(p.channelID);
    e.writeUint8(p.channelType);
    if (this.version >= 3) e.writeInt32(p.expire);
    e.writeString(p.clientMsgNo);
    e.writeInt64(new BigNumber(p.messageID));
    e.writeInt32(p.messageSeq);
    e.writeInt32(p.timestamp);
    if (p.setting.topic) e.writeString(p.topic);
    e.writeBytes(p.payload);
    return frame(p, e);
  }

  sendack(p: SendackPacket): Uint8Array {
    const e = new Encoder();
    e.writeInt64(p.messageID);
    e.writeInt32(p.clientSeq);
    e.writeInt32(p.messageSeq);
    e.writeUint8(p.reasonCode);
    return frame(p, e);
  }

  disconnect(p: DisconnectPacket): Uint8Array {
    const e = new Encoder();
    e.writeUint8(p.reasonCode);
    e.writeString(p.reason);
    return frame(p, e);
  }

  suback(p: SubackPacket): Uint8Array {
    const e = new Encoder();
    e.writeString(p.clientMsgNo);
    e.writeString(p.channelID);
    e.writeUint8(p.channelType);
    e.writeUint8(p.action);
    e.writeUint8(p.reasonCode);
    return frame(p, e);
  }

  event(p: EventPacket): Uint8Array {
    const e = new Encoder();
    e.writeString(p.id);
    e.writeString(p.type);
    e.writeInt64(p.timestamp);
    e.writeBytes(p.data);
    return frame(p, e);
  }

  /** Reads one client packet; SEND payloads stay encrypted (the Base64 text as bytes). */
  read(bytes: Uint8Array): Packet {
    const d = new Decoder(bytes);
    const first = d.readByte();
    const type = first >> 4;
    const flags = (p: Packet) => {
      p.dup = (first & 8) !== 0;
      p.syncOnce = (first & 4) !== 0;
      p.reddot = (first & 2) !== 0;
      p.noPersist = (first & 1) !== 0;
      return p;
    };
    if (type === PacketType.PING || type === PacketType.PONG) {
      if (bytes.length !== 1) throw new Error("PING/PONG with a body");
      return flags(new Packet(type));
    }
    const length = d.readVariableLength();
    if (d.offset + length !== bytes.length) throw new Error("length does not match the bytes");
    switch (type) {
      case PacketType.CONNECT: {
        const p = flags(new ConnectPacket()) as ConnectPacket;
        p.version = d.readByte();
        p.deviceFlag = d.readByte();
        p.deviceID = d.readString();
        p.uid = d.readString();
        p.token = d.readString();
        p.clientTimestamp = d.readInt64().toNumber();
        p.clientKey = d.readString();
        return p;
      }
      case PacketType.SEND: {
        const p = flags(new SendPacket()) as SendPacket;
        p.setting = Setting.fromUint8(d.readByte());
        p.clientSeq = d.readInt32();
        p.clientMsgNo = d.readString();
        p.channelID = d.readString();
        p.channelType = d.readByte();
        if (this.version >= 3) p.expire = d.readInt32();
        p.msgKey = d.readString();
        if (p.setting.topic) p.topic = d.readString();
        p.payload = d.readRemaining();
        return p;
      }
      case PacketType.RECVACK: {
        const p = flags(new RecvackPacket()) as RecvackPacket;
        p.messageID = d.readInt64();
        p.messageSeq = d.readInt32();
        return p;
      }
      case PacketType.SUB: {
        const p = flags(new SubPacket()) as SubPacket;
        p.setting = d.readByte();
        p.clientMsgNo = d.readString();
        p.channelID = d.readString();
        p.channelType = d.readByte();
        p.action = d.readByte();
        p.param = d.readString();
        return p;
      }
      default:
        throw new Error(`the peer does not read packet type ${type}`);
    }
  }
}
