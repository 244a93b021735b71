// Link security of the IM link: X25519 key agreement, the AES-128-CBC key and IV of a link, the
// payload encryption and the msgKey of SEND and RECV, on Node's own crypto.

import {
  createCipheriv,
  createDecipheriv,
  createHash,
  createPrivateKey,
  createPublicKey,
  diffieHellman,
  generateKeyPairSync,
  type KeyObject,
} from "node:crypto";

const PKCS8_X25519 = Buffer.from("302e020100300506032b656e04220420", "hex");
const SPKI_X25519 = Buffer.from("302a300506032b656e032100", "hex");

export interface KeyPair {
  privateKey: KeyObject;
  /** The raw 32-byte public key. */
  publicKey: Buffer;
}

function rawPublic(key: KeyObject): Buffer {
  const der = key.export({ format: "der", type: "spki" });
  return Buffer.from(der.subarray(der.length - 32));
}

export function generateKeyPair(): KeyPair {
  const { privateKey, publicKey } = generateKeyPairSync("x25519");
  return { privateKey, publicKey: rawPublic(publicKey) };
}

/** The key pair of a raw 32-byte private key (X25519 clamps it). */
export function keyPairFromPrivate(raw: Uint8Array): KeyPair {
  if (raw.length !== 32) throw new Error("wrong secret key length");
  const privateKey = createPrivateKey({
    key: Buffer.concat([PKCS8_X25519, raw]),
    format: "der",
    type: "pkcs8",
  });
  return { privateKey, publicKey: rawPublic(createPublicKey(privateKey)) };
}

export function publicKeyObject(raw: Uint8Array): KeyObject {
  if (raw.length !== 32) throw new Error("wrong public key length");
  return createPublicKey({ key: Buffer.concat([SPKI_X25519, raw]), format: "der", type: "spki" });
}

/** X25519(private, peer public). Throws for a key of the wrong length or of small order. */
export function sharedSecret(privateKey: KeyObject, peerPublic: Uint8Array): Buffer {
  return diffieHellman({ privateKey, publicKey: publicKeyObject(peerPublic) });
}

export function md5Hex(data: string | Uint8Array): string {
  return createHash("md5").update(data).digest("hex");
}

/** The AES key text of a link: the first 16 hex digits of MD5 of the secret's Base64 text. */
export function aesKeyOf(secret: Uint8Array): string {
  return md5Hex(Buffer.from(secret).toString("base64")).slice(0, 16);
}

/** The IV text of a link: the salt's first 16 characters. */
export function ivTextOf(salt: string): string {
  return salt.length > 16 ? salt.slice(0, 16) : salt;
}

/** The IV bytes: the text's UTF-8 bytes followed by zero bytes up to 16. */
export function ivBytes(ivText: string): Buffer {
  const iv = Buffer.alloc(16);
  Buffer.from(ivText, "utf8").copy(iv, 0, 0, 16);
  return iv;
}

/** The key and IV of one link, with the operations that use them. */
export class LinkCipher {
  readonly key: Buffer;
  readonly iv: Buffer;

  constructor(
    readonly aesKey: string,
    readonly ivText: string,
  ) {
    this.key = Buffer.from(aesKey, "latin1");
    this.iv = ivBytes(ivText);
    if (this.key.length !== 16) throw new Error("the AES key must be 16 characters");
  }

  static agree(privateKey: KeyObject, peerPublic: Uint8Array, salt: string): LinkCipher {
    return new LinkCipher(aesKeyOf(sharedSecret(privateKey, peerPublic)), ivTextOf(salt));
  }

  /** Base64 of AES-128-CBC with PKCS#7 padding. */
  encrypt(plain: string | Uint8Array): string {
    const c = createCipheriv("aes-128-cbc", this.key, this.iv);
    const data = typeof plain === "string" ? Buffer.from(plain, "utf8") : plain;
    return Buffer.concat([c.update(data), c.final()]).toString("base64");
  }

  /** The plaintext of a Base64 ciphertext; throws when it does not decrypt. */
  decrypt(base64: string): Buffer {
    if (!/^[A-Za-z0-9+/]*={0,2}$/.test(base64) || base64.length % 4 !== 0 || base64 === "") {
      throw new Error("payload is not Base64");
    }
    const d = createDecipheriv("aes-128-cbc", this.key, this.iv);
    return Buffer.concat([d.update(Buffer.from(base64, "base64")), d.final()]);
  }

  /** MD5 hex of the encrypted verification text. */
  msgKey(verification: string): string {
    return md5Hex(this.encrypt(verification));
  }
}

export interface SendKeyFields {
  clientSeq: number;
  clientMsgNo: string;
  channelId: string;
  channelType: number;
}

export function sendVerificationText(f: SendKeyFields, payloadText: string): string {
  return `${f.clientSeq}${f.clientMsgNo}${f.channelId}${f.channelType}${payloadText}`;
}

export interface RecvKeyFields {
  messageId: bigint;
  messageSeq: number;
  clientMsgNo: string;
  timestamp: number;
  fromUid: string;
  channelId: string;
  channelType: number;
}

export function recvVerificationText(f: RecvKeyFields, payloadText: string): string {
  return `${f.messageId}${f.messageSeq}${f.clientMsgNo}${f.timestamp}${f.fromUid}${f.channelId}${f.channelType}${payloadText}`;
}
