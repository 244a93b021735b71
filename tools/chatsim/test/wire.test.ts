// The simulator's own codec and crypto against the byte vectors the front end's tests use.

import { createCipheriv, createHash, randomBytes } from "node:crypto";
import { describe, expect, it } from "vitest";
import {
  MAX_REMAINING_LENGTH,
  Reader,
  WireError,
  Writer,
  readRemainingLength,
  remainingLengthBytes,
} from "../src/wire/bytes.ts";
import { decodePacket, encodePacket } from "../src/wire/codec.ts";
import {
  LinkCipher,
  aesKeyOf,
  generateKeyPair,
  ivBytes,
  ivTextOf,
  keyPairFromPrivate,
  md5Hex,
  recvVerificationText,
  sendVerificationText,
  sharedSecret,
} from "../src/wire/crypto.ts";
import {
  NO_FLAGS,
  PacketType,
  type Packet,
  type RecvPacket,
  type SendPacket,
} from "../src/wire/packets.ts";
import { PacketSplitter } from "../src/wire/splitter.ts";

const hex = (b: Uint8Array) => Buffer.from(b).toString("hex");
const unhex = (t: string) => Buffer.from(t.replace(/\s+/g, ""), "hex");
const U64_MAX = 18446744073709551615n;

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
    expect(hex(Uint8Array.from(remainingLengthBytes(value)))).toBe(bytes);
    expect(readRemainingLength(unhex("00" + bytes), 1)).toEqual({ value, size: bytes.length / 2 });
  });

  it("refuses a remaining length above four bytes and waits inside one", () => {
    expect(() => remainingLengthBytes(MAX_REMAINING_LENGTH + 1)).toThrow(WireError);
    expect(() => readRemainingLength(unhex("30ffffffff01"), 1)).toThrow(/longer than 4 bytes/);
    expect(readRemainingLength(unhex("30ff"), 1)).toBe("incomplete");
  });

  it.each([
    [0n, "0000000000000000"],
    [1n, "0000000000000001"],
    [4294967296n, "0000000100000000"],
    [9007199254740993n, "0020000000000001"],
    [U64_MAX, "ffffffffffffffff"],
  ])("uint64 %s is written and read exactly", (value, bytes) => {
    expect(hex(new Writer().u64(value).bytes())).toBe(bytes);
    expect(new Reader(unhex(bytes)).u64()).toBe(value);
  });

  it("uint64 refuses values outside 0..2^64-1", () => {
    expect(() => new Writer().u64(-1n)).toThrow(WireError);
    expect(() => new Writer().u64(U64_MAX + 1n)).toThrow(WireError);
  });

  it.each([
    [0, "00000000"],
    [0xffffffff, "ffffffff"],
    [0x1_0000_0001, "00000001"],
  ])("uint32 writes the low 32 bits of %i", (value, bytes) => {
    expect(hex(new Writer().u32(value).bytes())).toBe(bytes);
  });

  it.each([
    [undefined, "0000"],
    ["", "0000"],
    ["a", "000161"],
    ["汉", "0003e6b189"],
  ])("string %j is %s", (text, bytes) => {
    expect(hex(new Writer().str(text).bytes())).toBe(bytes);
    expect(new Reader(unhex(bytes)).str()).toBe(text ?? "");
  });

  it("strings: 65,535 bytes at most, valid UTF-8 only, never read past the end", () => {
    expect(new Writer().str("a".repeat(65_535)).length).toBe(65_537);
    expect(() => new Writer().str("a".repeat(65_536))).toThrow(WireError);
    expect(() => new Reader(unhex("0002ff61")).str()).toThrow(/UTF-8/);
    expect(() => new Reader(unhex("000561")).str()).toThrow(/past the end/);
  });
});

function sendPacket(over: Partial<SendPacket> = {}): SendPacket {
  return {
    type: PacketType.SEND,
    flags: { ...NO_FLAGS, reddot: true },
    setting: 0,
    clientSeq: 42,
    clientMsgNo: "m",
    channelId: "ch",
    channelType: 2,
    expire: 0,
    msgKey: "0123456789abcdef0123456789abcdef",
    topic: "",
    payload: Buffer.from("cGF5bG9hZA=="),
    ...over,
  };
}

function recvPacket(over: Partial<RecvPacket> = {}): RecvPacket {
  return {
    type: PacketType.RECV,
    flags: NO_FLAGS,
    setting: 0x80,
    msgKey: "0123456789abcdef0123456789abcdef",
    fromUid: "u1",
    channelId: "g1",
    channelType: 2,
    expire: 0,
    clientMsgNo: "no-1",
    messageId: U64_MAX,
    messageSeq: 7,
    timestamp: 1_700_000_000,
    topic: "",
    payload: Buffer.from("cGF5bG9hZA=="),
    ...over,
  };
}

describe("packet vectors", () => {
  it("PING is 70, PONG is 80", () => {
    expect(hex(encodePacket({ type: PacketType.PING }, 0))).toBe("70");
    expect(hex(encodePacket({ type: PacketType.PONG }, 0))).toBe("80");
    expect(decodePacket(unhex("70"), 0)).toEqual({ type: PacketType.PING });
  });

  it("RECVACK for id 1 and seq 2 is the 14 bytes of the wire; flags are repeated", () => {
    const ack = {
      type: PacketType.RECVACK,
      flags: NO_FLAGS,
      messageId: 1n,
      messageSeq: 2,
    } as const;
    expect(hex(encodePacket(ack, 0))).toBe("600c00000000000000010000000" + "2");
    expect(
      encodePacket(
        { ...ack, flags: { dup: false, syncOnce: true, reddot: true, noPersist: true } },
        0,
      )[0],
    ).toBe(0x67);
  });

  it("a SEND with reddot has the header byte 32", () => {
    expect(encodePacket(sendPacket(), 0)[0]).toBe(0x32);
  });

  it.each([
    [undefined, "02", false],
    [3, "03", false],
    [4, "03", true],
  ])("CONNACK with server version %s", (version, header, withNode) => {
    const p: Packet = {
      type: PacketType.CONNACK,
      serverVersion: version,
      timeDiff: 12n,
      reasonCode: 1,
      serverKey: "key",
      salt: "salt",
      nodeId: 1234567890123456789n,
    };
    const bytes = encodePacket(p, 0);
    expect(hex(bytes.subarray(0, 1))).toBe(header === "02" ? "20" : "21");
    const back = decodePacket(bytes, 0);
    expect(back).toEqual({ ...p, nodeId: withNode ? 1234567890123456789n : 0n });
  });

  it.each([0, 2, 3, 4])("at version %i SEND and RECV carry expire from 3 on", (version) => {
    const send = sendPacket({ expire: version >= 3 ? 9 : 0 });
    const recv = recvPacket({ expire: version >= 3 ? 5 : 0 });
    const sendBytes = encodePacket(send, version);
    expect(sendBytes.length).toBe(encodePacket(send, 0).length + (version >= 3 ? 4 : 0));
    expect(decodePacket(sendBytes, version)).toEqual(send);
    expect(decodePacket(encodePacket(recv, version), version)).toEqual(recv);
  });

  it("topics follow the setting's topic bit", () => {
    const p = recvPacket({
      setting: 0x88,
      topic: "t",
      flags: { dup: true, syncOnce: true, reddot: true, noPersist: true },
    });
    const bytes = encodePacket(p, 3);
    expect(bytes[0]).toBe(0x5f);
    expect(decodePacket(bytes, 3)).toEqual(p);
    expect(
      decodePacket(encodePacket(sendPacket({ setting: 0x08, topic: "x" }), 0), 0),
    ).toMatchObject({ topic: "x" });
  });

  it.each<Packet>([
    {
      type: PacketType.CONNECT,
      version: 5,
      deviceFlag: 1,
      deviceId: "d",
      uid: "u",
      token: "t",
      clientTimestamp: 1_700_000_000_123n,
      clientKey: "k".repeat(44),
    },
    {
      type: PacketType.SENDACK,
      messageId: 9007199254740993n,
      clientSeq: 3,
      messageSeq: 9,
      reasonCode: 1,
    },
    { type: PacketType.DISCONNECT, reasonCode: 0, reason: "被踢" },
    {
      type: PacketType.SUB,
      setting: 0,
      clientMsgNo: "",
      channelId: "live1",
      channelType: 9,
      action: 1,
      param: '{"a":"b"}',
    },
    {
      type: PacketType.SUBACK,
      clientMsgNo: "",
      channelId: "live1",
      channelType: 9,
      action: 0,
      reasonCode: 1,
    },
    {
      type: PacketType.EVENT,
      id: "e1",
      eventType: "t",
      timestamp: 1_700_000_000_000n,
      data: Buffer.from('{"x":1}'),
    },
  ])("round trip of type %#", (p) => {
    expect(decodePacket(encodePacket(p, 0), 0)).toEqual(p);
  });

  it.each<[string, Packet]>([
    [
      "CONNECT",
      {
        type: PacketType.CONNECT,
        version: 5,
        deviceFlag: 1,
        deviceId: "d",
        uid: "u",
        token: "t",
        clientTimestamp: 1n,
        clientKey: "k",
      },
    ],
    ["SEND", sendPacket()],
    ["RECVACK", { type: PacketType.RECVACK, flags: NO_FLAGS, messageId: 5n, messageSeq: 1 }],
    [
      "SUB",
      {
        type: PacketType.SUB,
        setting: 0,
        clientMsgNo: "",
        channelId: "c",
        channelType: 2,
        action: 0,
        param: "",
      },
    ],
  ])("a %s cut short fails at every length", (_name, p) => {
    const bytes = encodePacket(p, 3);
    for (let cut = 0; cut < bytes.length; cut++) {
      expect(() => decodePacket(bytes.subarray(0, cut), 3)).toThrow(WireError);
    }
    // relabelled to a shorter body: the decoder must stop at the body's end, not at the buffer's
    const fixed = ["CONNECT", "RECVACK", "SUB"];
    for (let body = 0; body < bytes.length - 2; body++) {
      const relabelled = Buffer.concat([
        bytes.subarray(0, 1),
        Buffer.of(body),
        bytes.subarray(2, 2 + body),
      ]);
      if (fixed.includes(_name)) expect(() => decodePacket(relabelled, 3)).toThrow(WireError);
    }
  });

  it("refuses unknown types and bytes after the last field", () => {
    expect(() => decodePacket(unhex("0000"), 0)).toThrow(/unsupported/);
    expect(() => decodePacket(unhex("d000"), 0)).toThrow(/unsupported/);
    const ack = encodePacket(
      { type: PacketType.RECVACK, flags: NO_FLAGS, messageId: 1n, messageSeq: 2 },
      0,
    );
    const longer = Buffer.concat([Buffer.of(0x60, 0x0d), ack.subarray(2), Buffer.of(0)]);
    expect(() => decodePacket(longer, 0)).toThrow(/after its last field/);
  });
});

describe("splitter", () => {
  const packets = [
    encodePacket({ type: PacketType.PING }, 0),
    encodePacket(sendPacket({ payload: Buffer.alloc(300, 0x41) }), 0),
    encodePacket({ type: PacketType.RECVACK, flags: NO_FLAGS, messageId: 1n, messageSeq: 2 }, 0),
  ];
  const stream = Buffer.concat(packets);

  it("gives the same packets whether bytes come one at a time or all at once", () => {
    const one = new PacketSplitter();
    const got: Buffer[] = [];
    for (let i = 0; i < stream.length; i++) got.push(...one.push(stream.subarray(i, i + 1)));
    expect(got.map(hex)).toEqual(packets.map(hex));
    expect(new PacketSplitter().push(stream).map(hex)).toEqual(packets.map(hex));
    expect(one.buffered).toBe(0);
  });

  it("throws on a remaining length of five bytes", () => {
    expect(() => new PacketSplitter().push(unhex("30ffffffff01"))).toThrow(WireError);
  });
});

describe("link crypto", () => {
  it.each([
    ["", "d41d8cd98f00b204e9800998ecf8427e"],
    ["abc", "900150983cd24fb0d6963f7d28e17f72"],
    ["message digest", "f96b697d7cb7938d525a2f31aaf161d0"],
    [
      "12345678901234567890123456789012345678901234567890123456789012345678901234567890",
      "57edf4a22be3c955ac49da2e2107b67a",
    ],
  ])("MD5 of %j", (text, digest) => expect(md5Hex(text)).toBe(digest));

  it.each([
    [
      "a546e36bf0527c9d3b16154b82465edd62144c0ac1fc5a18506a2244ba449ac4",
      "e6db6867583030db3594c1a424b15f7c726624ec26b3353b10a903a6d0ab1c4c",
      "c3da55379de9c6908e94ea4df28d084f32eccf03491c71f754b4075577a28552",
    ],
    [
      "4b66e9d4d1b4673c5ad22691957d6af5c11b6421e0ea01d42ca4169e7918ba0d",
      "e5210f12786811d3f4b7959d0538ae2c31dbe7106fc03c3efc4cd549c715a493",
      "95cbde9476e8907d7aade45cb4b873f88b595a68799fa152e6f8f7647aac7957",
    ],
  ])("RFC 7748 scalar multiplication %#", (scalar, u, out) => {
    expect(hex(sharedSecret(keyPairFromPrivate(unhex(scalar)).privateKey, unhex(u)))).toBe(out);
  });

  it("RFC 7748 Diffie-Hellman of Alice and Bob", () => {
    const alice = keyPairFromPrivate(
      unhex("77076d0a7318a57d3c16c17251b26645df4c2f87ebc0992ab177fba51db92c2a"),
    );
    const bob = keyPairFromPrivate(
      unhex("5dab087e624a8a4b79e17f8b83800ee66f3bb1292618b6fd1c2f8b27ff88e0eb"),
    );
    expect(hex(alice.publicKey)).toBe(
      "8520f0098930a754748b7ddcb43ef75a0dbf3a0d26381af4eba4a98eaa9b4e6a",
    );
    expect(hex(bob.publicKey)).toBe(
      "de9edb7d7b7dc1b4d35b61c2ece435373f8343c85b78674dadfc7e146f882b4f",
    );
    const k = "4a5d9d5ba4ce2de1728e3bf480350f25e07e21c947d19e3376f09b3c1e161742";
    expect(hex(sharedSecret(alice.privateKey, bob.publicKey))).toBe(k);
    expect(hex(sharedSecret(bob.privateKey, alice.publicKey))).toBe(k);
  });

  it("RFC 7748 iterated test after 1 and 1,000 iterations", () => {
    let k: Buffer = unhex("0900000000000000000000000000000000000000000000000000000000000000");
    let u: Buffer = k;
    const after: Record<number, string> = {};
    for (let i = 1; i <= 1000; i++) {
      const r = sharedSecret(keyPairFromPrivate(k).privateKey, u);
      u = k;
      k = r;
      if (i === 1 || i === 1000) after[i] = hex(k);
    }
    expect(after[1]).toBe("422c8e7a6227d7bca1350b3e2bb7279f7897b87bb6854b783c60e80311ae3079");
    expect(after[1000]).toBe("684cf59ba83309552800ef566f2f4d3c1c3887c49360e3875f2eb94d99532c51");
  });

  it("refuses keys of the wrong length and of small order", () => {
    expect(() => keyPairFromPrivate(new Uint8Array(31))).toThrow("wrong secret key length");
    expect(() => sharedSecret(generateKeyPair().privateKey, new Uint8Array(16))).toThrow(
      "wrong public key length",
    );
    expect(() => sharedSecret(generateKeyPair().privateKey, new Uint8Array(32))).toThrow();
  });

  it("the AES key is the first 16 hex digits of MD5 of the secret's Base64", () => {
    const secret = randomBytes(32);
    const key = aesKeyOf(secret);
    expect(key).toBe(
      createHash("md5").update(secret.toString("base64")).digest("hex").slice(0, 16),
    );
    expect(key).toMatch(/^[0-9a-f]{16}$/);
  });

  it.each([
    ["0123456789abcdef", "0123456789abcdef", "30313233343536373839616263646566"],
    ["0123456789abcdefghij", "0123456789abcdef", "30313233343536373839616263646566"],
    ["0123456789", "0123456789", "30313233343536373839000000000000"],
    ["", "", "00000000000000000000000000000000"],
  ])("salt %j gives the IV text %j", (salt, ivText, ivHex) => {
    expect(ivTextOf(salt)).toBe(ivText);
    expect(hex(ivBytes(ivText))).toBe(ivHex);
  });

  const cipher = new LinkCipher("a1b2c3d4e5f60718", "0123456789");
  const nodeEncrypt = (plain: Buffer) => {
    const c = createCipheriv("aes-128-cbc", Buffer.from("a1b2c3d4e5f60718"), ivBytes("0123456789"));
    return Buffer.concat([c.update(plain), c.final()]).toString("base64");
  };

  it.each(["", "a", "0123456789abcdef", '{"type":1,"content":"你好 😀"}'])(
    "AES-128-CBC of %j",
    (text) => {
      expect(cipher.encrypt(text)).toBe(nodeEncrypt(Buffer.from(text)));
      expect(cipher.decrypt(cipher.encrypt(text)).toString()).toBe(text);
    },
  );

  it.each(["@@@@", "", Buffer.alloc(15).toString("base64")])(
    "refuses the payload %j",
    (payload) => {
      expect(() => cipher.decrypt(payload)).toThrow();
    },
  );

  it("verification texts put the fields together without separators", () => {
    expect(
      sendVerificationText(
        { clientSeq: 7, clientMsgNo: "no", channelId: "ch", channelType: 2 },
        "P==",
      ),
    ).toBe("7noch2P==");
    const f = {
      messageId: U64_MAX,
      messageSeq: 9,
      clientMsgNo: "c1",
      timestamp: 1_700_000_000,
      fromUid: "u1",
      channelId: "g1",
      channelType: 2,
    };
    expect(recvVerificationText(f, "P")).toBe("184467440737095516159c11700000000u1g12P");
    expect(recvVerificationText({ ...f, fromUid: "" }, "P")).toBe(
      "184467440737095516159c11700000000g12P",
    );
    expect(cipher.msgKey("7noch2P==")).toBe(md5Hex(nodeEncrypt(Buffer.from("7noch2P=="))));
  });
});
