// Round trips between the simulator's wire code and the front end's (web/src/im), both ways.

import { describe, expect, it } from "vitest";
import type { Logger } from "../../../web/src/lib/log";
import { Proto } from "../../../web/src/im/proto/proto";
import {
  ConnackPacket,
  ConnectPacket,
  DisconnectPacket,
  EventPacket,
  PongPacket,
  RecvackPacket,
  RecvPacket,
  SendackPacket,
  SendPacket as WebSendPacket,
  SubackPacket,
  SubPacket,
} from "../../../web/src/im/proto/packets";
import { openRecv } from "../../../web/src/im/security/msg_key";
import { SecurityManager } from "../../../web/src/im/security/security_manager";
import { generateKeyPair as webKeyPair } from "../../../web/src/im/security/x25519";
import { decodePacket, encodePacket } from "../src/wire/codec.ts";
import {
  LinkCipher,
  generateKeyPair,
  recvVerificationText,
  sendVerificationText,
} from "../src/wire/crypto.ts";
import {
  NO_FLAGS,
  PacketType,
  type Packet,
  type RecvPacket as SimRecv,
} from "../src/wire/packets.ts";

const quiet: Logger = { info: () => {}, warn: () => {}, error: () => {} };
const U64_MAX = 18446744073709551615n;

function linked(version = 0) {
  const security = new SecurityManager();
  security.setKeys({ aesKey: "0123456789abcdef", aesIV: "salt-of-16-char!" });
  const proto = new Proto(security, { logger: quiet });
  proto.serverVersion = version;
  return { security, proto, cipher: new LinkCipher("0123456789abcdef", "salt-of-16-char!") };
}

function webDecode(proto: Proto, bytes: Uint8Array) {
  const r = proto.decode(bytes);
  if (!r.ok) throw new Error(r.error);
  return r.value;
}

function webEncode(proto: Proto, p: Parameters<Proto["encode"]>[0]): Buffer {
  const r = proto.encode(p);
  if (!r.ok) throw new Error(r.error);
  return Buffer.from(r.value);
}

describe("client packets the simulator reads", () => {
  it("CONNECT", () => {
    const p = new ConnectPacket();
    Object.assign(p, {
      version: 5,
      deviceFlag: 1,
      deviceID: "devW",
      uid: "u",
      token: "",
      clientTimestamp: 1_700_000_000_123,
      clientKey: "k".repeat(44),
    });
    expect(decodePacket(webEncode(linked().proto, p), 0)).toEqual({
      type: PacketType.CONNECT,
      version: 5,
      deviceFlag: 1,
      deviceId: "devW",
      uid: "u",
      token: "",
      clientTimestamp: 1_700_000_000_123n,
      clientKey: "k".repeat(44),
    });
  });

  it.each([0, 3, 4])("SEND at version %i: fields, flags, msgKey and payload", (version) => {
    const { proto, cipher } = linked(version);
    const p = new WebSendPacket();
    Object.assign(p, {
      clientSeq: 42,
      clientMsgNo: "m1",
      channelID: "g1",
      channelType: 2,
      topic: version ? "tp" : "",
    });
    p.setting.receiptEnabled = true;
    p.setting.topic = version > 0;
    p.reddot = true;
    p.payload = new TextEncoder().encode('{"type":1,"content":"你好"}');
    const got = decodePacket(webEncode(proto, p), version);
    if (got.type !== PacketType.SEND) throw new Error("not a SEND");
    expect(got).toMatchObject({
      setting: version > 0 ? 0x88 : 0x80,
      clientSeq: 42,
      clientMsgNo: "m1",
      channelId: "g1",
      channelType: 2,
      expire: 0,
    });
    expect(got.topic).toBe(version ? "tp" : "");
    expect(got.flags).toEqual({ ...NO_FLAGS, reddot: true });
    const text = got.payload.toString("latin1");
    expect(got.msgKey).toBe(cipher.msgKey(sendVerificationText(got, text)));
    expect(cipher.decrypt(text).toString()).toBe('{"type":1,"content":"你好"}');
  });

  it("RECVACK answering a RECV with flags, and SUB", () => {
    const { proto } = linked();
    const recv = new RecvPacket();
    Object.assign(recv, {
      messageID: U64_MAX.toString(),
      messageSeq: 0xffffffff,
      noPersist: true,
      syncOnce: true,
      reddot: true,
    });
    expect(decodePacket(webEncode(proto, RecvackPacket.answering(recv)), 0)).toEqual({
      type: PacketType.RECVACK,
      flags: { dup: false, syncOnce: true, reddot: true, noPersist: true },
      messageId: U64_MAX,
      messageSeq: 0xffffffff,
    });
    const sub = new SubPacket();
    Object.assign(sub, { channelID: "live1", channelType: 9, action: 1, param: '{"a":"b"}' });
    expect(decodePacket(webEncode(proto, sub), 0)).toEqual({
      type: PacketType.SUB,
      setting: 0,
      clientMsgNo: "",
      channelId: "live1",
      channelType: 9,
      action: 1,
      param: '{"a":"b"}',
    });
  });
});

describe("server packets the client reads", () => {
  it.each([
    [undefined, 0, "0"],
    [3, 3, "0"],
    [4, 4, "1234567890123456789"],
  ])("CONNACK with version %s", (version, serverVersion, nodeId) => {
    const { proto } = linked();
    const bytes = encodePacket(
      {
        type: PacketType.CONNACK,
        serverVersion: version,
        timeDiff: 12n,
        reasonCode: 1,
        serverKey: "key",
        salt: "salt",
        nodeId: 1234567890123456789n,
      },
      0,
    );
    const got = webDecode(proto, bytes) as ConnackPacket;
    expect(got).toBeInstanceOf(ConnackPacket);
    expect([
      proto.serverVersion,
      got.nodeId.toFixed(),
      got.reasonCode,
      got.serverKey,
      got.salt,
      got.timeDiff.toFixed(),
    ]).toEqual([serverVersion, nodeId, 1, "key", "salt", "12"]);
  });

  it.each([0, 3])("a RECV sealed by the simulator opens in the client at version %i", (version) => {
    const { proto, security, cipher } = linked(version);
    const payload = cipher.encrypt('{"type":1,"content":"hi 😀"}');
    const p: SimRecv = {
      type: PacketType.RECV,
      flags: { dup: true, syncOnce: false, reddot: true, noPersist: false },
      setting: 0x88,
      msgKey: "",
      fromUid: "u1",
      channelId: "g1",
      channelType: 2,
      expire: 7,
      clientMsgNo: "c1",
      messageId: U64_MAX,
      messageSeq: 9,
      timestamp: 1_700_000_000,
      topic: "t",
      payload: Buffer.from(payload, "latin1"),
    };
    p.msgKey = cipher.msgKey(recvVerificationText(p, payload));
    const got = webDecode(proto, encodePacket(p, version)) as RecvPacket;
    expect([
      got.messageID,
      got.messageSeq,
      got.fromUID,
      got.channelID,
      got.channelType,
      got.clientMsgNo,
      got.topic,
    ]).toEqual([U64_MAX.toString(), 9, "u1", "g1", 2, "c1", "t"]);
    expect([
      got.dup,
      got.reddot,
      got.syncOnce,
      got.noPersist,
      got.setting.receiptEnabled,
      got.setting.topic,
    ]).toEqual([true, true, false, false, true, true]);
    expect(got.expire).toBe(version >= 3 ? 7 : 0);
    const opened = openRecv(security, got);
    expect(opened.ok && new TextDecoder().decode(opened.value)).toBe(
      '{"type":1,"content":"hi 😀"}',
    );
  });

  it.each<[string, Packet, (p: unknown) => unknown[]]>([
    [
      "SENDACK",
      {
        type: PacketType.SENDACK,
        messageId: 9007199254740993n,
        clientSeq: 3,
        messageSeq: 9,
        reasonCode: 1,
      },
      (p) => {
        const a = p as SendackPacket;
        return [a.messageID.toFixed(), a.clientSeq, a.messageSeq, a.reasonCode];
      },
    ],
    [
      "DISCONNECT",
      { type: PacketType.DISCONNECT, reasonCode: 12, reason: "被踢" },
      (p) => [(p as DisconnectPacket).reasonCode, (p as DisconnectPacket).reason],
    ],
    [
      "SUBACK",
      {
        type: PacketType.SUBACK,
        clientMsgNo: "",
        channelId: "live1",
        channelType: 9,
        action: 0,
        reasonCode: 1,
      },
      (p) => {
        const s = p as SubackPacket;
        return [s.channelID, s.channelType, s.action, s.reasonCode];
      },
    ],
    [
      "Event",
      {
        type: PacketType.EVENT,
        id: "e1",
        eventType: "t",
        timestamp: 1_700_000_000_000n,
        data: Buffer.from('{"x":1}'),
      },
      (p) => {
        const e = p as EventPacket;
        return [e.id, e.type, e.timestamp, new TextDecoder().decode(e.data)];
      },
    ],
    ["PONG", { type: PacketType.PONG }, (p) => [p instanceof PongPacket]],
  ])("%s", (name, packet, fields) => {
    const expected: Record<string, unknown[]> = {
      SENDACK: ["9007199254740993", 3, 9, 1],
      DISCONNECT: [12, "被踢"],
      SUBACK: ["live1", 9, 0, 1],
      Event: ["e1", "t", 1_700_000_000_000, '{"x":1}'],
      PONG: [true],
    };
    expect(fields(webDecode(linked().proto, encodePacket(packet, 0)))).toEqual(expected[name]);
  });
});

describe("key agreement", () => {
  it("both sides derive the same AES key and IV", () => {
    const client = webKeyPair();
    const server = generateKeyPair();
    const ours = LinkCipher.agree(server.privateKey, client.publicKey, "0123456789abcdefXYZ");
    const security = new SecurityManager();
    const agreed = security.agree(
      client.privateKey,
      server.publicKey.toString("base64"),
      "0123456789abcdefXYZ",
    );
    expect(agreed.ok).toBe(true);
    expect([security.aesKey, security.aesIV]).toEqual([ours.aesKey, ours.ivText]);
    const e = security.encryption("same bytes");
    expect(e.ok && e.value).toBe(ours.encrypt("same bytes"));
  });

  it("uint64 ids survive both codecs", () => {
    const { proto } = linked();
    const ack = encodePacket(
      {
        type: PacketType.SENDACK,
        messageId: (1n << 53n) + 1n,
        clientSeq: 1,
        messageSeq: 1,
        reasonCode: 1,
      },
      0,
    );
    expect((webDecode(proto, ack) as SendackPacket).messageID.toFixed()).toBe("9007199254740993");
  });
});
