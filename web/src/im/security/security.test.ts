import {
  createCipheriv,
  createDecipheriv,
  createHash,
  createPrivateKey,
  createPublicKey,
  diffieHellman,
  randomBytes,
} from "node:crypto";
import { describe, expect, it } from "vitest";
import { RecvPacket } from "../proto/packets";
import { aesCbcDecrypt, asciiText, byteText } from "./aes";
import { Md5, md5Hex } from "./md5";
import {
  msgKeyOf,
  openRecv,
  openRecvText,
  RecvOpener,
  recvVerificationText,
  sendVerificationText,
} from "./msg_key";
import { deriveLinkKeys, ivBytes, NO_KEY, SecurityManager } from "./security_manager";
import { clampPrivateKey, generateKeyPair, keyPairFromSeed, sharedSecret } from "./x25519";

const unhex = (text: string) => Uint8Array.from(Buffer.from(text, "hex"));
const hex = (bytes: Uint8Array) => Buffer.from(bytes).toString("hex");
const nodeMd5 = (bytes: Uint8Array) => createHash("md5").update(bytes).digest("hex");

describe("Md5", () => {
  it.each([
    ["", "d41d8cd98f00b204e9800998ecf8427e"],
    ["a", "0cc175b9c0f1b6a831c399e269772661"],
    ["abc", "900150983cd24fb0d6963f7d28e17f72"],
    ["message digest", "f96b697d7cb7938d525a2f31aaf161d0"],
    ["abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"],
    [
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
      "d174ab98d277d9f5a5611c2c9f419d9f",
    ],
    [
      "12345678901234567890123456789012345678901234567890123456789012345678901234567890",
      "57edf4a22be3c955ac49da2e2107b67a",
    ],
  ])("RFC 1321: %j", (text, digest) => {
    expect(Md5.init(text)).toBe(digest);
  });

  it("agrees with Node's MD5 at every length around the block edges", () => {
    for (let length = 0; length < 200; length++) {
      const bytes = randomBytes(length);
      expect(md5Hex(bytes)).toBe(nodeMd5(bytes));
    }
  });

  it.each([
    ["CR LF counts as LF", "a\r\nb", Buffer.from("a\nb")],
    ["a lone CR stays", "a\rb", Buffer.from("a\rb")],
    ["BMP characters are UTF-8", "汉é", Buffer.from("汉é")],
    ["each surrogate is three bytes", "😀", unhex("eda0bdedb880")],
    ["a non-text is its JSON", { a: [1, "x"] }, Buffer.from('{"a":[1,"x"]}')],
  ])("%s", (_name, value, bytes) => {
    expect(Md5.init(value)).toBe(nodeMd5(bytes));
  });
});

describe("X25519", () => {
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
    const result = sharedSecret(unhex(scalar), unhex(u));
    expect(result.ok && hex(result.value)).toBe(out);
  });

  it("RFC 7748 Diffie-Hellman of Alice and Bob", () => {
    const alice = keyPairFromSeed(
      unhex("77076d0a7318a57d3c16c17251b26645df4c2f87ebc0992ab177fba51db92c2a"),
    );
    const bob = keyPairFromSeed(
      unhex("5dab087e624a8a4b79e17f8b83800ee66f3bb1292618b6fd1c2f8b27ff88e0eb"),
    );
    if (!alice.ok || !bob.ok) throw new Error("key pairs");
    expect(hex(alice.value.publicKey)).toBe(
      "8520f0098930a754748b7ddcb43ef75a0dbf3a0d26381af4eba4a98eaa9b4e6a",
    );
    expect(hex(bob.value.publicKey)).toBe(
      "de9edb7d7b7dc1b4d35b61c2ece435373f8343c85b78674dadfc7e146f882b4f",
    );
    const k = "4a5d9d5ba4ce2de1728e3bf480350f25e07e21c947d19e3376f09b3c1e161742";
    const ab = sharedSecret(alice.value.privateKey, bob.value.publicKey);
    const ba = sharedSecret(bob.value.privateKey, alice.value.publicKey);
    expect(ab.ok && hex(ab.value)).toBe(k);
    expect(ba.ok && hex(ba.value)).toBe(k);
  });

  it("RFC 7748 iterated test after 1 and 1,000 iterations", () => {
    let k: Uint8Array = unhex("0900000000000000000000000000000000000000000000000000000000000000");
    let u = k;
    const after: Record<number, string> = {};
    for (let i = 1; i <= 1000; i++) {
      const r = sharedSecret(k, u);
      if (!r.ok) throw new Error(r.error);
      u = k;
      k = r.value;
      if (i === 1 || i === 1000) after[i] = hex(k);
    }
    expect(after[1]).toBe("422c8e7a6227d7bca1350b3e2bb7279f7897b87bb6854b783c60e80311ae3079");
    expect(after[1000]).toBe("684cf59ba83309552800ef566f2f4d3c1c3887c49360e3875f2eb94d99532c51");
  }, 60_000);

  it("agrees with Node's X25519 on random keys", () => {
    const b64url = (bytes: Uint8Array) => Buffer.from(bytes).toString("base64url");
    for (let i = 0; i < 20; i++) {
      const ours = generateKeyPair();
      const peer = generateKeyPair();
      const nodePrivate = createPrivateKey({
        key: { kty: "OKP", crv: "X25519", d: b64url(ours.privateKey), x: b64url(ours.publicKey) },
        format: "jwk",
      });
      expect(createPublicKey(nodePrivate).export({ format: "jwk" }).x).toBe(b64url(ours.publicKey));
      const nodePeer = createPublicKey({
        key: { kty: "OKP", crv: "X25519", x: b64url(peer.publicKey) },
        format: "jwk",
      });
      const secret = sharedSecret(ours.privateKey, peer.publicKey);
      expect(secret.ok && hex(secret.value)).toBe(
        diffieHellman({ privateKey: nodePrivate, publicKey: nodePeer }).toString("hex"),
      );
    }
  });

  it("clamps private keys", () => {
    const key = clampPrivateKey(new Uint8Array(32).fill(0xff));
    expect([key[0], key[31]]).toEqual([0xf8, 0x7f]);
    expect(clampPrivateKey(new Uint8Array(32))[31]).toBe(0x40);
    const pair = generateKeyPair();
    expect((pair.privateKey[0] ?? 1) & 7).toBe(0);
    expect((pair.privateKey[31] ?? 0) & 0xc0).toBe(0x40);
    expect(pair.publicKey).toHaveLength(32);
  });

  it.each([
    ["seed", () => keyPairFromSeed(new Uint8Array(31)), "wrong seed length"],
    [
      "secret key",
      () => sharedSecret(new Uint8Array(33), new Uint8Array(32)),
      "wrong secret key length",
    ],
    [
      "public key",
      () => sharedSecret(new Uint8Array(32).fill(1), new Uint8Array(16)),
      "wrong public key length",
    ],
  ])("refuses a %s of the wrong length", (_name, call, error) => {
    expect(call()).toEqual({ ok: false, error });
  });

  it("refuses a peer key of small order", () => {
    expect(sharedSecret(generateKeyPair().privateKey, new Uint8Array(32)).ok).toBe(false);
  });
});

describe("link keys", () => {
  it("agree on both sides and give a 16-digit hexadecimal AES key", () => {
    const client = generateKeyPair();
    const server = generateKeyPair();
    const security = new SecurityManager();
    const agreed = security.agree(
      client.privateKey,
      Buffer.from(server.publicKey).toString("base64"),
      "s",
    );
    expect(agreed.ok).toBe(true);
    const secret = sharedSecret(server.privateKey, client.publicKey);
    if (!secret.ok) throw new Error(secret.error);
    const expectedKey = nodeMd5(Buffer.from(Buffer.from(secret.value).toString("base64"))).slice(
      0,
      16,
    );
    expect(security.aesKey).toBe(expectedKey);
    expect(security.aesKey).toMatch(/^[0-9a-f]{16}$/);
    expect(security.aesIV).toBe("s");
  });

  it("a server key that is not 32 bytes fails and keeps the earlier keys", () => {
    const security = new SecurityManager();
    security.setKeys({ aesKey: "0123456789abcdef", aesIV: "iv" });
    const short = Buffer.from(new Uint8Array(31)).toString("base64");
    expect(security.agree(generateKeyPair().privateKey, short, "x")).toEqual({
      ok: false,
      error: "wrong public key length",
    });
    expect(security.agree(generateKeyPair().privateKey, "not base64!", "x").ok).toBe(false);
    expect([security.aesKey, security.aesIV]).toEqual(["0123456789abcdef", "iv"]);
  });

  it.each([
    ["0123456789abcdef", "0123456789abcdef", "30313233343536373839616263646566"],
    ["0123456789abcdefghij", "0123456789abcdef", "30313233343536373839616263646566"],
    ["0123456789", "0123456789", "30313233343536373839000000000000"],
    ["", "", "00000000000000000000000000000000"],
  ])("salt %j gives the IV text %j", (salt, ivText, ivHex) => {
    const keys = deriveLinkKeys(new Uint8Array(32), salt);
    expect(keys.aesIV).toBe(ivText);
    expect(hex(ivBytes(keys.aesIV))).toBe(ivHex);
  });
});

describe("payload encryption", () => {
  const security = new SecurityManager();
  security.setKeys({ aesKey: "a1b2c3d4e5f60718", aesIV: "0123456789" });
  const key = Buffer.from("a1b2c3d4e5f60718");
  const iv = Buffer.from(ivBytes("0123456789"));
  const nodeEncrypt = (plain: Buffer) => {
    const c = createCipheriv("aes-128-cbc", key, iv);
    return Buffer.concat([c.update(plain), c.final()]).toString("base64");
  };

  it.each([
    "",
    "a",
    "0123456789abcde",
    "0123456789abcdef",
    '{"type":1,"content":"你好 😀"}',
    "x".repeat(1000),
  ])("agrees with Node's AES for %j", (text) => {
    const ours = security.encryption(text);
    expect(ours.ok && ours.value).toBe(nodeEncrypt(Buffer.from(text)));
    const node = new TextEncoder().encode(nodeEncrypt(Buffer.from(text)));
    const back = security.decryption(node);
    expect(back.ok && Buffer.from(back.value).toString()).toBe(text);
    const fromBytes = security.encryption2(new TextEncoder().encode(text));
    expect(fromBytes).toEqual(ours);
  });

  it("decrypts random bytes that Node encrypted", () => {
    for (let length = 0; length < 64; length++) {
      const plain = randomBytes(length);
      const result = aesCbcDecrypt(nodeEncrypt(plain), key, iv);
      expect(result.ok && Buffer.from(result.value).equals(plain)).toBe(true);
    }
  });

  it.each([
    ["not base64", "@@@@"],
    ["empty", ""],
    ["not a whole block", Buffer.alloc(15).toString("base64")],
    [
      "bad padding",
      (() => {
        const c = createCipheriv("aes-128-cbc", key, iv).setAutoPadding(false);
        return Buffer.concat([c.update(Buffer.alloc(16, 0x11)), c.final()]).toString("base64");
      })(),
    ],
  ])("refuses a payload that is %s", (_name, payload) => {
    expect(security.decryption(new TextEncoder().encode(payload)).ok).toBe(false);
  });

  it("a wrong key fails or gives other bytes, never the plaintext", () => {
    const other = new SecurityManager();
    other.setKeys({ aesKey: "ffffffffffffffff", aesIV: "0123456789" });
    const result = other.decryption(
      new TextEncoder().encode(nodeEncrypt(Buffer.from("secret text!"))),
    );
    expect(result.ok && Buffer.from(result.value).toString()).not.toBe("secret text!");
  });

  it("nothing is encrypted or decrypted before the first key agreement", () => {
    const fresh = new SecurityManager();
    expect(fresh.hasKey).toBe(false);
    expect(fresh.encryption("x")).toEqual({ ok: false, error: NO_KEY });
    expect(fresh.decryption(new TextEncoder().encode(nodeEncrypt(Buffer.from("x"))))).toEqual({
      ok: false,
      error: NO_KEY,
    });
  });

  it("the signal layer passes the payload through", () => {
    const payload = Uint8Array.of(1, 2, 3);
    expect(security.signalEncrypt({}, payload)).toBe(payload);
  });

  it("gives the bytes of fresh ciphers call after call, failures between, and after a key change", () => {
    const kept = new SecurityManager();
    for (const keys of [
      { aesKey: "a1b2c3d4e5f60718", aesIV: "0123456789" },
      { aesKey: "ffeeddccbbaa9988", aesIV: "another-iv-text!" },
    ]) {
      kept.setKeys(keys);
      const fresh = () => {
        const security = new SecurityManager();
        security.setKeys(keys);
        return security;
      };
      const nodeCipher = () =>
        createCipheriv("aes-128-cbc", Buffer.from(keys.aesKey), ivBytes(keys.aesIV));
      for (let i = 0; i < 100; i++) {
        const plain = randomBytes(i % 40);
        const ours = kept.encryption2(plain);
        const c = nodeCipher();
        const node = Buffer.concat([c.update(plain), c.final()]).toString("base64");
        expect(ours).toEqual({ ok: true, value: node });
        expect(ours).toEqual(fresh().encryption2(plain));
        const back = kept.decryption(new TextEncoder().encode(node));
        expect(back.ok && Buffer.from(back.value).equals(plain)).toBe(true);
        if (i % 7 === 0) {
          const unpadded = nodeCipher().setAutoPadding(false).update(Buffer.alloc(32, 0x11));
          expect(kept.decryption(new TextEncoder().encode(unpadded.toString("base64")))).toEqual({
            ok: false,
            error: "bad padding",
          });
          expect(kept.decryption(new TextEncoder().encode("@@@@")).ok).toBe(false);
        }
      }
    }
  });

  it("reads bytes as one character each, across chunks", () => {
    const bytes = Uint8Array.from({ length: 20_000 }, (_, i) => (i * 7) & 0xff);
    const expected = Array.from(bytes, (b) => String.fromCharCode(b)).join("");
    expect(byteText(bytes)).toBe(expected);
    expect(asciiText(bytes)).toBe(expected);
    expect(byteText(new Uint8Array(0))).toBe("");
  });

  it("Node decrypts what we encrypt", () => {
    const ours = security.encryption("round trip");
    if (!ours.ok) throw new Error(ours.error);
    const d = createDecipheriv("aes-128-cbc", key, iv);
    expect(Buffer.concat([d.update(Buffer.from(ours.value, "base64")), d.final()]).toString()).toBe(
      "round trip",
    );
  });
});

describe("msgKey", () => {
  const security = new SecurityManager();
  security.setKeys({ aesKey: "00112233445566ff", aesIV: "iv-of-the-link" });
  const key = Buffer.from("00112233445566ff");
  const iv = Buffer.from(ivBytes("iv-of-the-link"));
  const oracle = (text: string) => {
    const c = createCipheriv("aes-128-cbc", key, iv);
    const b64 = Buffer.concat([c.update(Buffer.from(text)), c.final()]).toString("base64");
    return nodeMd5(Buffer.from(b64));
  };

  it("of a SEND is MD5 of the encrypted verification text", () => {
    const fields = { clientSeq: 7, clientMsgNo: "no", channelID: "ch", channelType: 2 };
    expect(sendVerificationText(fields, "P==")).toBe("7noch2P==");
    const k = msgKeyOf(security, sendVerificationText(fields, "P=="));
    expect(k.ok && k.value).toBe(oracle("7noch2P=="));
    const other = msgKeyOf(security, sendVerificationText({ ...fields, clientSeq: 8 }, "P=="));
    expect(other.ok && other.value).not.toBe(k.ok && k.value);
  });

  function sealedRecv(): RecvPacket {
    const p = new RecvPacket();
    Object.assign(p, {
      fromUID: "u1",
      channelID: "g1",
      channelType: 2,
      clientMsgNo: "c1",
      messageID: "18446744073709551615",
      messageSeq: 9,
      timestamp: 1_700_000_000,
    });
    const encrypted = security.encryption('{"type":1,"content":"hi"}');
    if (!encrypted.ok) throw new Error(encrypted.error);
    p.payload = new TextEncoder().encode(encrypted.value);
    p.msgKey = oracle(recvVerificationText(p, encrypted.value));
    return p;
  }

  it("of a RECV puts the fields together without separators", () => {
    const p = sealedRecv();
    expect(recvVerificationText(p, "P")).toBe("184467440737095516159c11700000000u1g12P");
    p.fromUID = "";
    expect(recvVerificationText(p, "P")).toBe("184467440737095516159c11700000000g12P");
  });

  it("opens an untampered RECV", () => {
    const opened = openRecv(security, sealedRecv());
    expect(opened.ok && new TextDecoder().decode(opened.value)).toBe('{"type":1,"content":"hi"}');
  });

  it("verifies a RECV with an empty fromUID with nothing in its place", () => {
    const p = sealedRecv();
    p.fromUID = "";
    p.msgKey = oracle(recvVerificationText(p, new TextDecoder().decode(p.payload)));
    expect(openRecv(security, p).ok).toBe(true);
  });

  it.each<[string, (p: RecvPacket) => void]>([
    ["messageSeq", (p) => (p.messageSeq += 1)],
    ["messageID", (p) => (p.messageID = "18446744073709551614")],
    ["fromUID", (p) => (p.fromUID = "u2")],
    ["channelID", (p) => (p.channelID = "g2")],
    ["channelType", (p) => (p.channelType = 1)],
    ["clientMsgNo", (p) => (p.clientMsgNo = "c2")],
    ["timestamp", (p) => (p.timestamp += 1)],
    [
      "payload",
      (p) =>
        (p.payload = new TextEncoder().encode(
          security.encryption("{}").ok
            ? (security.encryption("{}") as { value: string }).value
            : "",
        )),
    ],
  ])("drops a RECV whose %s was altered", (_name, tamper) => {
    const p = sealedRecv();
    const original = p.msgKey;
    tamper(p);
    const result = openRecv(security, p);
    expect(result.ok).toBe(false);
    if (!result.ok) {
      expect(result.error).toMatch(
        new RegExp(`^非法的消息，期望msgKey:${original} 实际msgKey:[0-9a-f]{32} 忽略此消息！！$`),
      );
    }
  });

  describe("opened in kept buffers", () => {
    const b64 = (text: string) => Buffer.from(text).toString("base64");
    const sealed = (fields: Partial<RecvPacket>, plain = '{"type":1,"content":"hi"}') => {
      const p = sealedRecv();
      Object.assign(p, fields);
      if (!fields.payload) p.payload = new TextEncoder().encode(nodeEncrypt(Buffer.from(plain)));
      p.msgKey = oracle(recvVerificationText(p, Buffer.from(p.payload).toString("latin1")));
      return p;
    };
    const nodeEncrypt = (plain: Buffer) => {
      const c = createCipheriv("aes-128-cbc", key, iv);
      return Buffer.concat([c.update(plain), c.final()]).toString("base64");
    };
    const cases: [string, () => RecvPacket][] = [
      ["an ordinary RECV", () => sealed({})],
      ["Chinese and emoji fields", () => sealed({ fromUID: "用户😀", channelID: "群-é" })],
      // the fields are put together first, so a pair split across two of them is one character
      [
        "a surrogate pair across two fields",
        () => sealed({ fromUID: "a\ud83d", channelID: "\ude00b" }),
      ],
      [
        "lone surrogates",
        () => sealed({ fromUID: "\ud83d", channelID: "\ude00", clientMsgNo: "x\ud83d" }),
      ],
      ["a lone surrogate before a number", () => sealed({ clientMsgNo: "\ud83d" })],
      [
        "empty fields",
        () => sealed({ fromUID: "", channelID: "", clientMsgNo: "", messageID: "" }),
      ],
      ["numbers beyond 2^53 and fractions", () => sealed({ messageSeq: 2 ** 60, timestamp: 1.5 })],
      ["a long payload", () => sealed({}, JSON.stringify({ type: 1, content: "长".repeat(700) }))],
      ["a wrong key", () => Object.assign(sealed({}), { msgKey: "0".repeat(32) })],
      [
        "the key in capitals",
        () => {
          const p = sealed({});
          return Object.assign(p, { msgKey: p.msgKey.toUpperCase() });
        },
      ],
      ["a key of another length", () => Object.assign(sealed({}), { msgKey: "abc" })],
      ["an empty payload", () => sealed({ payload: new Uint8Array(0) })],
      ["a payload that is not Base64", () => sealed({ payload: new TextEncoder().encode("@@@@") })],
      [
        "a payload of a padded quad",
        () => sealed({ payload: new TextEncoder().encode(b64("ab")) }),
      ],
      [
        "a cipher of part of a block",
        () => sealed({ payload: new TextEncoder().encode(b64("0123456789")) }),
      ],
      [
        "a cipher of bad padding",
        () => sealed({ payload: new TextEncoder().encode(b64("0123456789abcdef")) }),
      ],
      ["a payload beyond ASCII", () => sealed({ payload: Uint8Array.of(0x41, 0xe9, 0x3d, 0x3d) })],
    ];
    for (let length = 0; length < 40; length++) {
      cases.push([
        `a sender of ${length} characters`,
        () => sealed({ fromUID: "u".repeat(length) }),
      ]);
    }

    it.each(cases)("%s: as through the texts", (_name, make) => {
      const kept = new RecvOpener();
      for (let round = 0; round < 2; round++) {
        const p = make();
        expect(kept.open(security, p)).toEqual(openRecvText(security, p));
      }
    });

    it("one opener for many packets gives each its own payload", () => {
      const kept = new RecvOpener();
      const packets = cases.map(([, make]) => make());
      const opened = packets.map((p) => kept.open(security, p));
      packets.forEach((p, i) => expect(opened[i]).toEqual(openRecvText(security, p)));
    });

    it("fails without a key as through the texts", () => {
      const p = sealed({});
      const none = new SecurityManager();
      expect(new RecvOpener().open(none, p)).toEqual({ ok: false, error: NO_KEY });
    });
  });
});
