import BigNumber from "bignumber.js";
import { describe, expect, it } from "vitest";
import type { Logger } from "../../lib/log";
import type { Result } from "../../lib/result";
import { SecurityManager } from "../security/security_manager";
import { Peer } from "../testing/peer";
import { Decoder } from "./decoder";
import { Encoder } from "./encoder";
import {
  ConnackPacket,
  ConnectPacket,
  DisconnectPacket,
  EventPacket,
  PingPacket,
  PongPacket,
  RecvackPacket,
  RecvPacket,
  SendackPacket,
  SendPacket,
  SubackPacket,
  SubPacket,
  type Packet,
} from "./packets";
import { PacketType } from "./packet_type";
import { Proto } from "./proto";
import { encodeRemainingLength, MAX_REMAINING_LENGTH } from "./remaining_length";
import { Setting } from "./setting";

const hex = (bytes: Uint8Array) => Buffer.from(bytes).toString("hex");
const unhex = (text: string) => Uint8Array.from(Buffer.from(text.replace(/\s+/g, ""), "hex"));
const U64_MAX = "18446744073709551615";

function capture(): Logger & { lines: unknown[][] } {
  const lines: unknown[][] = [];
  return {
    lines,
    info: (...p) => lines.push(p),
    warn: (...p) => lines.push(p),
    error: (...p) => lines.push(p),
  };
}

function keyed(): SecurityManager {
  const security = new SecurityManager();
  security.setKeys({ aesKey: "0123456789abcdef", aesIV: "salt-of-16-char!" });
  return security;
}

function newProto(security = keyed(), logger: Logger = capture()) {
  return new Proto(security, { logger });
}

function encoded(proto: Proto, packet: Packet): Uint8Array {
  const result = proto.encode(packet);
  if (!result.ok) throw new Error(result.error);
  return result.value;
}

function decoded<T extends Packet>(proto: Proto, bytes: Uint8Array): T {
  const result = proto.decode(bytes);
  if (!result.ok) throw new Error(result.error);
  return result.value as T;
}

function recvPacket(): RecvPacket {
  const p = new RecvPacket();
  p.setting = Setting.fromUint8(0x80);
  p.msgKey = "0123456789abcdef0123456789abcdef";
  p.fromUID = "u1";
  p.channelID = "g1";
  p.channelType = 2;
  p.expire = 0;
  p.clientMsgNo = "no-1";
  p.messageID = U64_MAX;
  p.messageSeq = 7;
  p.timestamp = 1_700_000_000;
  p.payload = new TextEncoder().encode("cGF5bG9hZA==");
  return p;
}

describe("primitive encodings", () => {
  it.each([
    [0, "00"],
    [127, "7f"],
    [128, "8001"],
    [16_383, "ff7f"],
    [16_384, "808001"],
    [2_097_151, "ffff7f"],
    [2_097_152, "80808001"],
    [MAX_REMAINING_LENGTH, "ffffff7f"],
  ])("remaining length %i is %s", (value, bytes) => {
    expect(hex(Uint8Array.from(encodeRemainingLength(value)))).toBe(bytes);
    expect(new Decoder(unhex(bytes)).readVariableLength()).toBe(value);
  });

  it("refuses a remaining length above four bytes", () => {
    expect(() => encodeRemainingLength(MAX_REMAINING_LENGTH + 1)).toThrow();
    expect(() => new Decoder(unhex("ffffffff01")).readVariableLength()).toThrow(/4 bytes/);
  });

  it.each([
    ["0", "0000000000000000"],
    ["1", "0000000000000001"],
    ["4294967296", "0000000100000000"],
    ["9007199254740993", "0020000000000001"],
    [U64_MAX, "ffffffffffffffff"],
  ])("uint64 %s is written and read exactly", (value, bytes) => {
    expect(hex(new Encoder().writeInt64(new BigNumber(value)).toUint8Array())).toBe(bytes);
    expect(new Decoder(unhex(bytes)).readInt64().toFixed()).toBe(value);
    expect(new Decoder(unhex(bytes)).readNum(8).toFixed()).toBe(value);
  });

  it.each(["-1", "18446744073709551616", "1.5"])("uint64 refuses %s", (value) => {
    expect(() => new Encoder().writeInt64(new BigNumber(value))).toThrow();
  });

  it.each([
    [0, "00000000"],
    [0xffffffff, "ffffffff"],
    [0x1_0000_0001, "00000001"],
  ])("uint32 writes the low 32 bits of %i", (value, bytes) => {
    expect(hex(new Encoder().writeInt32(value).toUint8Array())).toBe(bytes);
  });

  it.each([
    [undefined, "0000"],
    ["", "0000"],
    ["a", "000161"],
    ["汉", "0003e6b189"],
  ])("string %j is %s", (text, bytes) => {
    expect(hex(new Encoder().writeString(text).toUint8Array())).toBe(bytes);
    expect(new Decoder(unhex(bytes)).readString()).toBe(text ?? "");
  });

  it("refuses strings longer than 65,535 bytes and accepts the longest", () => {
    expect(new Encoder().writeString("a".repeat(65_535)).toUint8Array()).toHaveLength(65_537);
    expect(() => new Encoder().writeString("a".repeat(65_536))).toThrow();
  });

  it.each([
    [0x00, false, false, false],
    [0x80, true, false, false],
    [0x08, false, true, false],
    [0x02, false, false, true],
    [0xff, true, true, true],
  ])("setting byte %i", (byte, receiptEnabled, topic, streamOn) => {
    const s = Setting.fromUint8(byte);
    expect([s.receiptEnabled, s.topic, s.streamOn]).toEqual([receiptEnabled, topic, streamOn]);
    expect(s.toUint8()).toBe(byte & 0x8a);
  });
});

describe("Proto vectors", () => {
  it("PING is 70 and PONG is 80", () => {
    const proto = newProto();
    expect(hex(encoded(proto, new PingPacket()))).toBe("70");
    expect(hex(encoded(proto, new PongPacket()))).toBe("80");
    expect(decoded(proto, unhex("80"))).toBeInstanceOf(PongPacket);
    expect(decoded(proto, unhex("70"))).toBeInstanceOf(PingPacket);
  });

  it("RECVACK for id 1 and seq 2 is the 14 bytes of the wire", () => {
    const p = new RecvackPacket();
    p.messageID = new BigNumber(1);
    p.messageSeq = 2;
    expect(hex(encoded(newProto(), p))).toBe("600c00000000000000010000000" + "2");
  });

  it("RECVACK repeats the flags of the RECV it answers", () => {
    const p = new RecvackPacket();
    p.noPersist = true;
    p.syncOnce = true;
    p.reddot = true;
    expect(encoded(newProto(), p)[0]).toBe(0x67);
  });

  it.each([
    [{ dup: true, noPersist: true, syncOnce: true, reddot: true }, "67"],
    [{ dup: true, noPersist: false, syncOnce: false, reddot: false }, "60"],
    [{ dup: false, noPersist: false, syncOnce: false, reddot: true }, "62"],
    [{ dup: false, noPersist: true, syncOnce: true, reddot: false }, "65"],
  ])("the RECVACK answering a RECV with %j echoes its flags but never dup", (flags, header) => {
    const proto = newProto();
    const sent = Object.assign(recvPacket(), flags);
    const recv = decoded<RecvPacket>(proto, new Peer().recv(sent));
    const ack = RecvackPacket.answering(recv);
    const bytes = encoded(proto, ack);
    expect(hex(bytes)).toBe(header + "0c" + "ffffffffffffffff" + "00000007");
    const read = new Peer().read(bytes) as RecvackPacket;
    expect([read.dup, read.noPersist, read.syncOnce, read.reddot]).toEqual([
      false,
      flags.noPersist,
      flags.syncOnce,
      flags.reddot,
    ]);
    expect([read.messageID.toFixed(), read.messageSeq]).toEqual([U64_MAX, 7]);
  });

  it("the chat manager's RECVACK is the bytes of the packet record's, and fails where it fails", () => {
    // what the record's id does not parse as throws, as the record does
    const outcome = (encode: () => Result<Uint8Array>) => {
      try {
        return encode();
      } catch (error) {
        return { ok: false, thrown: String(error) };
      }
    };
    const proto = newProto();
    const ids = ["0", "1", "007", "4294967295", "4294967296", "9007199254740993", U64_MAX];
    const odd = [
      "",
      "-1",
      "1.5",
      "1e3",
      "0x10",
      " 5",
      "abc",
      "18446744073709551616",
      "9".repeat(30),
    ];
    const flags = [
      { dup: true, noPersist: true, syncOnce: true, reddot: true },
      { dup: false, noPersist: true, syncOnce: false, reddot: false },
      { dup: false, noPersist: false, syncOnce: true, reddot: true },
    ];
    for (const messageID of [...ids, ...odd]) {
      for (const messageSeq of [0, 7, 0xffffffff, 2 ** 32 + 1]) {
        for (const flag of flags) {
          const recv = Object.assign(recvPacket(), flag, { messageID, messageSeq });
          const direct = outcome(() => proto.encodeRecvack(recv));
          expect(direct).toEqual(outcome(() => proto.encode(RecvackPacket.answering(recv))));
          if (ids.includes(messageID)) expect(direct.ok).toBe(true);
        }
      }
    }
  });

  it("a SEND with the chat manager's default flags has the header byte 32", () => {
    const p = new SendPacket();
    p.reddot = true;
    p.channelID = "c";
    p.channelType = 1;
    expect(encoded(newProto(), p)[0]).toBe(0x32);
  });

  it("fills an empty clientMsgNo with a version-4 id without hyphens", () => {
    const p = new SendPacket();
    encoded(newProto(), p);
    expect(p.clientMsgNo).toMatch(/^[0-9a-f]{12}4[0-9a-f]{3}[89ab][0-9a-f]{15}$/);
    const kept = new SendPacket();
    kept.clientMsgNo = "mine";
    encoded(newProto(), kept);
    expect(kept.clientMsgNo).toBe("mine");
  });

  it("sends an unset uid and token in CONNECT as empty strings", () => {
    const p = new ConnectPacket();
    p.version = 5;
    p.deviceFlag = 1;
    const read = new Peer().read(encoded(newProto(), p)) as ConnectPacket;
    expect([read.uid, read.token]).toEqual(["", ""]);
  });

  it("a RECV messageID with all 64 bits set is held exactly", () => {
    const recv = decoded<RecvPacket>(newProto(), new Peer().recv(recvPacket()));
    expect(recv.messageID).toBe(U64_MAX);
  });
});

describe("server protocol version", () => {
  function connack(version: number | undefined): ConnackPacket {
    const p = new ConnackPacket();
    p.hasServerVersion = version !== undefined;
    p.serverVersion = version ?? 0;
    p.timeDiff = new BigNumber(-0 + 12);
    p.reasonCode = 1;
    p.serverKey = "key";
    p.salt = "salt";
    p.nodeId = new BigNumber("1234567890123456789");
    return p;
  }

  it.each([
    [undefined, 0, "0"],
    [3, 3, "0"],
    [4, 4, "1234567890123456789"],
    [5, 5, "1234567890123456789"],
  ])("CONNACK with version %s", (version, serverVersion, nodeId) => {
    const proto = newProto();
    const p = decoded<ConnackPacket>(proto, new Peer().connack(connack(version)));
    expect(p.hasServerVersion).toBe(version !== undefined);
    expect(proto.serverVersion).toBe(serverVersion);
    expect(p.nodeId.toFixed()).toBe(nodeId);
    expect([p.timeDiff.toFixed(), p.reasonCode, p.serverKey, p.salt]).toEqual([
      "12",
      1,
      "key",
      "salt",
    ]);
  });

  it("a CONNACK without version keeps the earlier one and carries no nodeId", () => {
    const proto = newProto();
    decoded(proto, new Peer().connack(connack(4)));
    const bytes = new Peer().connack(connack(undefined));
    const p = decoded<ConnackPacket>(proto, bytes);
    expect(proto.serverVersion).toBe(4);
    expect(p.nodeId.toFixed()).toBe("0");
    expect(p.remainingLength).toBe(bytes.length - 2);
  });

  it.each([
    [0, false],
    [2, false],
    [3, true],
    [4, true],
  ])("at version %i SEND and RECV carry expire: %s", (version, withExpire) => {
    const proto = newProto();
    proto.serverVersion = version;
    const send = new SendPacket();
    send.clientMsgNo = "n";
    send.channelID = "c";
    send.channelType = 1;
    const peer = new Peer(version);
    const read = peer.read(encoded(proto, send)) as SendPacket;
    expect(read.msgKey).toHaveLength(32);
    const withoutExpire = new Peer(withExpire ? 0 : 3);
    expect(() => {
      const wrong = withoutExpire.read(encoded(proto, send)) as SendPacket;
      if (wrong.msgKey.length !== 32) throw new Error("misread");
    }).toThrow();
    const recv = recvPacket();
    recv.expire = 99;
    const got = decoded<RecvPacket>(proto, peer.recv(recv));
    expect(got.expire).toBe(withExpire ? 99 : 0);
    expect(got.clientMsgNo).toBe("no-1");
  });
});

describe("round trips", () => {
  it("CONNECT", () => {
    const p = new ConnectPacket();
    Object.assign(p, {
      version: 5,
      deviceFlag: 1,
      deviceID: "dev",
      uid: "u",
      token: "t",
      clientTimestamp: 1_700_000_000_123,
      clientKey: "k".repeat(44),
    });
    expect(new Peer().read(encoded(newProto(), p))).toEqual(p);
  });

  it.each([
    [0, false, ""],
    [3, true, "topic-1"],
  ])("SEND at version %i (topic %s)", (version, topic, topicText) => {
    const proto = newProto();
    proto.serverVersion = version;
    const p = new SendPacket();
    Object.assign(p, {
      clientSeq: 42,
      clientMsgNo: "m",
      channelID: "ch",
      channelType: 2,
      topic: topicText,
      payload: new TextEncoder().encode('{"type":1,"content":"hi"}'),
    });
    p.setting.topic = topic;
    p.setting.receiptEnabled = true;
    p.reddot = true;
    p.noPersist = true;
    const read = new Peer(version).read(encoded(proto, p)) as SendPacket;
    expect(read.setting).toEqual(p.setting);
    expect([read.clientSeq, read.clientMsgNo, read.channelID, read.channelType]).toEqual([
      42,
      "m",
      "ch",
      2,
    ]);
    expect([read.reddot, read.noPersist, read.dup, read.syncOnce]).toEqual([
      true,
      true,
      false,
      false,
    ]);
    expect(read.topic).toBe(topicText);
    expect(read.msgKey).toBe(p.msgKey);
    const plain = keyed().decryption(read.payload);
    expect(plain.ok && new TextDecoder().decode(plain.value)).toBe('{"type":1,"content":"hi"}');
  });

  it("RECVACK", () => {
    const p = new RecvackPacket();
    p.messageID = new BigNumber(U64_MAX);
    p.messageSeq = 0xffffffff;
    const read = new Peer().read(encoded(newProto(), p)) as RecvackPacket;
    expect([read.messageID.toFixed(), read.messageSeq]).toEqual([U64_MAX, 0xffffffff]);
  });

  it("SUB", () => {
    const p = new SubPacket();
    Object.assign(p, { channelID: "live1", channelType: 9, action: 1, param: '{"a":"b"}' });
    expect(new Peer().read(encoded(newProto(), p))).toEqual(p);
  });

  it.each([
    [false, false, false, false, 0],
    [true, true, true, true, 3],
  ])(
    "RECV flags dup=%s syncOnce=%s reddot=%s noPersist=%s at version %i",
    (dup, syncOnce, reddot, noPersist, v) => {
      const proto = newProto();
      proto.serverVersion = v;
      const p = recvPacket();
      Object.assign(p, { dup, syncOnce, reddot, noPersist });
      p.setting.topic = true;
      p.topic = "t";
      p.expire = v >= 3 ? 5 : 0;
      const bytes = new Peer(v).recv(p);
      const got = decoded<RecvPacket>(proto, bytes);
      p.remainingLength = bytes.length - (bytes.length > 129 ? 3 : 2);
      expect(got).toEqual(p);
    },
  );

  it("SENDACK", () => {
    const p = new SendackPacket();
    Object.assign(p, {
      messageID: new BigNumber("9007199254740993"),
      clientSeq: 3,
      messageSeq: 9,
      reasonCode: 1,
    });
    const got = decoded<SendackPacket>(newProto(), new Peer().sendack(p));
    expect([got.messageID.toFixed(), got.clientSeq, got.messageSeq, got.reasonCode]).toEqual([
      "9007199254740993",
      3,
      9,
      1,
    ]);
  });

  it("DISCONNECT", () => {
    const p = new DisconnectPacket();
    Object.assign(p, { reasonCode: 0, reason: "被踢" });
    const got = decoded<DisconnectPacket>(newProto(), new Peer().disconnect(p));
    expect([got.reasonCode, got.reason]).toEqual([0, "被踢"]);
  });

  it("SUBACK", () => {
    const p = new SubackPacket();
    Object.assign(p, {
      clientMsgNo: "",
      channelID: "live1",
      channelType: 9,
      action: 0,
      reasonCode: 1,
    });
    const got = decoded<SubackPacket>(newProto(), new Peer().suback(p));
    expect([got.channelID, got.channelType, got.action, got.reasonCode]).toEqual([
      "live1",
      9,
      0,
      1,
    ]);
  });

  it("Event", () => {
    const p = new EventPacket();
    Object.assign(p, {
      id: "e1",
      type: "t",
      timestamp: 1_700_000_000_000,
      data: new TextEncoder().encode('{"x":1}'),
    });
    const got = decoded<EventPacket>(newProto(), new Peer().event(p));
    expect([got.id, got.type, got.timestamp, new TextDecoder().decode(got.data)]).toEqual([
      "e1",
      "t",
      1_700_000_000_000,
      '{"x":1}',
    ]);
  });
});

describe("decode failures", () => {
  const peer = new Peer();
  const sendack = new SendackPacket();
  sendack.messageID = new BigNumber(5);
  const disconnect = new DisconnectPacket();
  disconnect.reason = "bye";
  const suback = new SubackPacket();
  suback.channelID = "c";
  const connack = new ConnackPacket();
  connack.hasServerVersion = true;
  connack.serverVersion = 4;
  connack.serverKey = "k";
  const event = new EventPacket();
  event.id = "e";

  it.each([
    ["CONNACK", peer.connack(connack)],
    ["RECV", peer.recv(recvPacket())],
    ["SENDACK", peer.sendack(sendack)],
    ["DISCONNECT", peer.disconnect(disconnect)],
    ["SUBACK", peer.suback(suback)],
    ["Event", peer.event(event)],
  ])("a %s whose fields run past its end fails at every cut", (name, bytes) => {
    for (let cut = 0; cut < bytes.length; cut++) {
      const truncated = bytes.subarray(0, cut);
      // the remaining length still claims the full body
      expect(newProto().decode(truncated).ok).toBe(false);
      // a body shortened and relabelled to its new length must not be read past its end
      if (cut >= 2 && bytes.length < 128) {
        const relabelled = Uint8Array.from([
          bytes[0] as number,
          cut - 2,
          ...bytes.subarray(2, cut),
        ]);
        const result = newProto().decode(Uint8Array.from([...relabelled, 0, 0, 0, 0, 0, 0, 0, 0]));
        if (result.ok) {
          // only bodies that end in a remaining field may decode when shortened
          expect(["RECV", "Event"]).toContain(name);
        }
      }
    }
  });

  it("a type without a decoder fails and is logged", () => {
    const log = capture();
    const proto = new Proto(keyed(), { logger: log });
    const connect = new ConnectPacket();
    connect.token = "secret-token";
    const bytes = encoded(proto, connect);
    const result = proto.decode(bytes);
    expect(result.ok).toBe(false);
    expect(log.lines).toEqual([["不支持的协议包->", PacketType.CONNECT]]);
    expect(JSON.stringify(log.lines)).not.toContain("secret-token");
  });

  it("invalid UTF-8 in a string field fails", () => {
    expect(newProto().decode(unhex("9005 00 0002 ff fe")).ok).toBe(false);
    expect(newProto().decode(unhex("9005 00 0002 c3 a9")).ok).toBe(true);
  });

  it("a 5-byte remaining length fails", () => {
    expect(newProto().decode(unhex("40 ffffffff01 00")).ok).toBe(false);
  });

  it("the empty input fails", () => {
    expect(newProto().decode(new Uint8Array(0)).ok).toBe(false);
  });
});

describe("encode failures", () => {
  it("never encrypts with an unset key", () => {
    const proto = new Proto(new SecurityManager(), { logger: capture() });
    const p = new SendPacket();
    p.payload = new TextEncoder().encode("{}");
    const result = proto.encode(p);
    expect(result.ok).toBe(false);
    expect(p.msgKey).toBe("");
  });

  it("refuses a string field longer than 65,535 bytes", () => {
    const p = new SubPacket();
    p.param = "x".repeat(70_000);
    expect(newProto().encode(p).ok).toBe(false);
  });

  it.each([PacketType.CONNACK, PacketType.RECV, PacketType.SENDACK, PacketType.Reserved])(
    "has no encoder for type %i",
    (type) => {
      expect(newProto().encode({ packetType: type } as Packet).ok).toBe(false);
    },
  );
});
