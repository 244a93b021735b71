// The packet records of the IM link, one class per packet type, fields in wire order.

import BigNumber from "bignumber.js";
import { PacketType } from "./packet_type";
import { Setting } from "./setting";

export class Packet {
  noPersist = false;
  reddot = false;
  syncOnce = false;
  dup = false;
  remainingLength = 0;
  /** CONNACK only: the body begins with the server's protocol version. */
  hasServerVersion = false;

  constructor(readonly packetType: PacketType) {}
}

export class ConnectPacket extends Packet {
  version = 0;
  deviceFlag = 0;
  deviceID = "";
  uid = "";
  token = "";
  /** Milliseconds since 1970. */
  clientTimestamp = 0;
  clientKey = "";

  constructor() {
    super(PacketType.CONNECT);
  }
}

export class ConnackPacket extends Packet {
  serverVersion = 0;
  timeDiff = new BigNumber(0);
  reasonCode = 0;
  serverKey = "";
  salt = "";
  nodeId = new BigNumber(0);

  constructor() {
    super(PacketType.CONNACK);
  }
}

export class SendPacket extends Packet {
  setting = new Setting();
  clientSeq = 0;
  clientMsgNo = "";
  /** The sender, kept beside the packet; not on the wire. */
  fromUID = "";
  channelID = "";
  channelType = 0;
  expire = 0;
  msgKey = "";
  topic = "";
  /** The content's UTF-8 JSON; encrypted when the packet is encoded. */
  payload: Uint8Array = new Uint8Array(0);

  constructor() {
    super(PacketType.SEND);
  }
}

export class SendackPacket extends Packet {
  messageID = new BigNumber(0);
  clientSeq = 0;
  messageSeq = 0;
  reasonCode = 0;

  constructor() {
    super(PacketType.SENDACK);
  }
}

/** The payload of a RECV before one is read (no bytes: nobody can write to it). */
const NO_PAYLOAD = new Uint8Array(0);

export class RecvPacket extends Packet {
  setting: Setting;
  msgKey = "";
  fromUID = "";
  channelID = "";
  channelType = 0;
  expire = 0;
  clientMsgNo = "";
  /** The server's 64-bit message id as its decimal text. */
  messageID = "0";
  messageSeq = 0;
  /** Seconds since 1970. */
  timestamp = 0;
  topic = "";
  /** The encrypted content: a Base64 text as ASCII bytes. */
  payload: Uint8Array = NO_PAYLOAD;

  /** An empty RECV; the decoder makes one with the setting it has read. */
  constructor(setting = new Setting()) {
    super(PacketType.RECV);
    this.setting = setting;
  }
}

export class RecvackPacket extends Packet {
  messageID = new BigNumber(0);
  messageSeq = 0;

  constructor() {
    super(PacketType.RECVACK);
  }

  /** The answer to a RECV: its id and sequence, its header flags repeated, `dup` never set. */
  static answering(recv: RecvPacket): RecvackPacket {
    const ack = new RecvackPacket();
    ack.noPersist = recv.noPersist;
    ack.syncOnce = recv.syncOnce;
    ack.reddot = recv.reddot;
    ack.messageID = new BigNumber(recv.messageID);
    ack.messageSeq = recv.messageSeq;
    return ack;
  }
}

export class PingPacket extends Packet {
  constructor() {
    super(PacketType.PING);
  }
}

export class PongPacket extends Packet {
  constructor() {
    super(PacketType.PONG);
  }
}

export class DisconnectPacket extends Packet {
  reasonCode = 0;
  reason = "";

  constructor() {
    super(PacketType.DISCONNECT);
  }
}

export class SubPacket extends Packet {
  setting = 0;
  clientMsgNo = "";
  channelID = "";
  channelType = 0;
  action = 0;
  /** A JSON object of name-value texts, or empty. */
  param = "";

  constructor() {
    super(PacketType.SUB);
  }
}

export class SubackPacket extends Packet {
  clientMsgNo = "";
  channelID = "";
  channelType = 0;
  action = 0;
  reasonCode = 0;

  constructor() {
    super(PacketType.SUBACK);
  }
}

export class EventPacket extends Packet {
  id = "";
  type = "";
  timestamp = 0;
  /** UTF-8 JSON, not encrypted. */
  data: Uint8Array = new Uint8Array(0);

  constructor() {
    super(PacketType.Event);
  }
}
