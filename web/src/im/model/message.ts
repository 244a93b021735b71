// A message as the IM client holds it: made from a RECV, from the user's own SEND, or empty
// and filled from REST records or the local store.

import type { Result } from "../../lib/result";
import type { RecvPacket, SendPacket } from "../proto/packets";
import { Setting } from "../proto/setting";
import { Channel } from "./channel";
import { UnknownContent } from "./contents/unknown";
import type { MessageContent } from "./message_content";
import { MessageStatus } from "./message_status";
import { modelContext } from "./model_context";

/** Decodes a payload into its content (the content registry). */
export interface PayloadDecoder {
  decodePayload(bytes: Uint8Array): Result<MessageContent>;
}

export class MessageHeader {
  reddot = false;
  dup = false;
  noPersist = false;
  syncOnce = false;
}

export class MessageExtra {
  messageID = "";
  messageSeq = 0;
  readed = false;
  readedAt: Date | undefined;
  readedCount = 0;
  unreadCount = 0;
  revoke = false;
  revoker = "";
  editedAt = 0;
  isEdit = false;
  contentEdit: MessageContent | undefined;
  contentEditData: Uint8Array | undefined;
  extra: Record<string, unknown> = {};
  extraVersion = 0;
}

export class Message {
  header = new MessageHeader();
  setting: Setting;
  clientSeq: number | undefined;
  clientMsgNo = "";
  /** The server's 64-bit id as decimal text; empty until acknowledged. */
  messageID = "";
  messageSeq = 0;
  fromUID = "";
  channel: Channel;
  /** Seconds since 1970. */
  timestamp = 0;
  content: MessageContent;
  status: MessageStatus = MessageStatus.Normal;
  voicePlaying = false;
  voiceReaded = false;
  isDeleted = false;
  remoteExtra = new MessageExtra();

  /** An empty message; a received one is made with its content, channel and setting. */
  constructor(
    content: MessageContent = new UnknownContent(),
    channel = new Channel("", 0),
    setting = new Setting(),
  ) {
    this.setting = setting;
    this.channel = channel;
    this.content = content;
  }

  /** Whether the signed-in user sent it (read at the moment it is asked). */
  get send(): boolean {
    const self = modelContext().selfUid();
    return !!self && this.fromUID === self;
  }

  get streamOn(): boolean {
    return this.setting.streamOn;
  }

  get contentType(): number {
    return this.content.contentType;
  }

  /** A received message (the user's own sends from another device arrive this way too). */
  static fromRecv(packet: RecvPacket, content: MessageContent): Message {
    const m = new Message(
      content,
      new Channel(packet.channelID, packet.channelType),
      packet.setting,
    );
    m.header.reddot = packet.reddot;
    m.header.dup = packet.dup;
    m.header.noPersist = packet.noPersist;
    m.header.syncOnce = packet.syncOnce;
    m.messageID = packet.messageID;
    m.messageSeq = packet.messageSeq;
    m.clientMsgNo = packet.clientMsgNo;
    m.fromUID = packet.fromUID;
    m.timestamp = packet.timestamp;
    m.status = MessageStatus.Normal;
    return m;
  }

  /** The message of the user's own send, waiting for its acknowledgement. */
  static fromSendPacket(
    packet: SendPacket,
    content: MessageContent | undefined,
    source?: PayloadDecoder,
    now = Date.now(),
  ): Message {
    const m = new Message();
    m.header.reddot = true;
    m.setting = packet.setting;
    m.clientMsgNo = packet.clientMsgNo;
    m.clientSeq = packet.clientSeq;
    m.fromUID = packet.fromUID;
    m.channel = new Channel(packet.channelID, packet.channelType);
    if (content) m.content = content;
    else if (source) {
      const decoded = source.decodePayload(packet.payload);
      if (decoded.ok) m.content = decoded.value;
    }
    m.timestamp = Math.floor(now / 1000);
    m.status = MessageStatus.Wait;
    return m;
  }
}
