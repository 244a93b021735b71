// The packets of the IM link as plain records. `Flags` are the four low bits of the fixed header;
// integers of 64 bits are bigints so that ids above 2^53 stay exact.

export const PacketType = {
  CONNECT: 1,
  CONNACK: 2,
  SEND: 3,
  SENDACK: 4,
  RECV: 5,
  RECVACK: 6,
  PING: 7,
  PONG: 8,
  DISCONNECT: 9,
  SUB: 10,
  SUBACK: 11,
  EVENT: 12,
} as const;

export interface Flags {
  dup: boolean;
  syncOnce: boolean;
  reddot: boolean;
  noPersist: boolean;
}

export const NO_FLAGS: Flags = Object.freeze({
  dup: false,
  syncOnce: false,
  reddot: false,
  noPersist: false,
});

/** Bits of the message-setting byte. */
export const Setting = { RECEIPT: 0x80, TOPIC: 0x08, STREAM: 0x02 } as const;

export interface ConnectPacket {
  type: 1;
  version: number;
  deviceFlag: number;
  deviceId: string;
  uid: string;
  token: string;
  clientTimestamp: bigint;
  clientKey: string;
}

export interface ConnackPacket {
  type: 2;
  /** Present when the header's bit 0 is set. */
  serverVersion?: number | undefined;
  timeDiff: bigint;
  reasonCode: number;
  serverKey: string;
  salt: string;
  /** Carried when `serverVersion` is 4 or more. */
  nodeId: bigint;
}

export interface SendPacket {
  type: 3;
  flags: Flags;
  setting: number;
  clientSeq: number;
  clientMsgNo: string;
  channelId: string;
  channelType: number;
  expire: number;
  msgKey: string;
  topic: string;
  payload: Buffer;
}

export interface SendackPacket {
  type: 4;
  messageId: bigint;
  clientSeq: number;
  messageSeq: number;
  reasonCode: number;
}

export interface RecvPacket {
  type: 5;
  flags: Flags;
  setting: number;
  msgKey: string;
  fromUid: string;
  channelId: string;
  channelType: number;
  expire: number;
  clientMsgNo: string;
  messageId: bigint;
  messageSeq: number;
  timestamp: number;
  topic: string;
  payload: Buffer;
}

export interface RecvackPacket {
  type: 6;
  flags: Flags;
  messageId: bigint;
  messageSeq: number;
}

export interface PingPacket {
  type: 7;
}

export interface PongPacket {
  type: 8;
}

export interface DisconnectPacket {
  type: 9;
  reasonCode: number;
  reason: string;
}

export interface SubPacket {
  type: 10;
  setting: number;
  clientMsgNo: string;
  channelId: string;
  channelType: number;
  action: number;
  param: string;
}

export interface SubackPacket {
  type: 11;
  clientMsgNo: string;
  channelId: string;
  channelType: number;
  action: number;
  reasonCode: number;
}

export interface EventPacket {
  type: 12;
  id: string;
  eventType: string;
  timestamp: bigint;
  data: Buffer;
}

export type Packet =
  | ConnectPacket
  | ConnackPacket
  | SendPacket
  | SendackPacket
  | RecvPacket
  | RecvackPacket
  | PingPacket
  | PongPacket
  | DisconnectPacket
  | SubPacket
  | SubackPacket
  | EventPacket;

export const packetName: Record<number, string> = {
  0: "Reserved",
  1: "CONNECT",
  2: "CONNACK",
  3: "SEND",
  4: "SENDACK",
  5: "RECV",
  6: "RECVACK",
  7: "PING",
  8: "PONG",
  9: "DISCONNECT",
  10: "SUB",
  11: "SUBACK",
  12: "Event",
};
