// `msgKey` binds a SEND's or RECV's header fields to its encrypted payload:
// MD5(encryption(verification text)), the verification text being the fields and the payload's
// Base64 text put together without separators.

import { ALPHABET_CODES, decodeBase64Into, decodedLength, PAD } from "../../lib/base64";
import { fail, ok, type Result } from "../../lib/result";
import type { RecvPacket } from "../proto/packets";
import { asciiText, BAD_PADDING, NOT_BLOCKS, packWords, wordByte, wordsFor } from "./aes";
import { Md5, Md5Hasher } from "./md5";
import type { SecurityManager } from "./security_manager";

export interface SendKeyFields {
  clientSeq: number;
  clientMsgNo: string;
  channelID: string;
  channelType: number;
}

export function sendVerificationText(fields: SendKeyFields, payloadText: string): string {
  return `${fields.clientSeq}${fields.clientMsgNo}${fields.channelID ?? ""}${fields.channelType}${payloadText}`;
}

export function recvVerificationText(packet: RecvPacket, payloadText: string): string {
  return (
    `${packet.messageID}${packet.messageSeq}${packet.clientMsgNo}${packet.timestamp}` +
    `${packet.fromUID ?? ""}${packet.channelID ?? ""}${packet.channelType}${payloadText}`
  );
}

export function msgKeyOf(
  security: SecurityManager,
  verificationText: string,
  hasher?: Md5Hasher,
): Result<string> {
  const encrypted = security.encryption(verificationText);
  return encrypted.ok ? ok(Md5.init(encrypted.value, hasher)) : encrypted;
}

function mismatch(received: string, expected: string): string {
  return "非法的消息，期望msgKey:" + received + " 实际msgKey:" + expected + " 忽略此消息！！";
}

/**
 * Checks a RECV's `msgKey` and gives its decrypted payload (the content's UTF-8 JSON). A
 * mismatch fails with the line to log; the packet is then dropped unacknowledged.
 */
export function openRecv(security: SecurityManager, packet: RecvPacket): Result<Uint8Array> {
  return new RecvOpener().open(security, packet);
}

/** `openRecv` through the verification text and the Base64 texts themselves. */
export function openRecvText(security: SecurityManager, packet: RecvPacket): Result<Uint8Array> {
  const payloadText = asciiText(packet.payload);
  const expected = msgKeyOf(security, recvVerificationText(packet, payloadText));
  if (!expected.ok) return expected;
  if (expected.value !== packet.msgKey) return fail(mismatch(packet.msgKey, expected.value));
  return security.decryptionOfText(payloadText);
}

function isAscii(bytes: Uint8Array): boolean {
  for (let i = 0; i < bytes.length; i++) if ((bytes[i] as number) > 0x7f) return false;
  return true;
}

/**
 * `openRecv` in buffers kept from one message to the next: the verification text is put
 * together as UTF-8 bytes, encrypted, written as Base64 and hashed where it lies, and the digest
 * compared with the packet's key without a text of it; the payload is decoded from its bytes.
 * What it gives is what `openRecvText` gives (a payload that is not ASCII goes that way).
 */
export class RecvOpener {
  /** The verification text's UTF-8 bytes, then the ciphertext's Base64 characters. */
  private text = new Uint8Array(512);
  private length = 0;
  /** A high surrogate whose low one may follow, or -1. */
  private high = -1;
  private words = new Int32Array(wordsFor(512));
  private base64 = new Uint8Array(1024);
  private cipher = new Uint8Array(512);
  private readonly md5 = new Md5Hasher();

  open(security: SecurityManager, packet: RecvPacket): Result<Uint8Array> {
    const aes = security.cipher;
    const payload = packet.payload;
    if (!aes || !isAscii(payload)) return openRecvText(security, packet);

    this.putVerification(packet);
    const words = this.wordsOf(this.length);
    packWords(this.text, this.length, words);
    const encrypted = aes.encryptWords(words, this.length);
    const characters = this.putBase64(words, encrypted);
    this.md5.digest(this.base64, characters);
    if (!this.md5.matches(packet.msgKey)) {
      return fail(mismatch(packet.msgKey, this.md5.hexText()));
    }

    const length = decodedLength(payload, payload.length);
    if (length === undefined) return fail("payload is not base64");
    if (this.cipher.length < length) this.cipher = new Uint8Array(length * 2);
    if (!decodeBase64Into(payload, payload.length, this.cipher)) {
      return fail("payload is not base64");
    }
    if (length === 0 || length % 16 !== 0) return fail(NOT_BLOCKS);
    const cipherWords = this.wordsOf(length);
    packWords(this.cipher, length, cipherWords);
    const plain = aes.decryptWords(cipherWords, length);
    if (plain < 0) return fail(BAD_PADDING);
    const out = new Uint8Array(plain);
    for (let i = 0; i < plain; i++) out[i] = wordByte(cipherWords, i);
    return ok(out);
  }

  /** `recvVerificationText` of the packet and its payload, as UTF-8 in `text`. */
  private putVerification(p: RecvPacket): void {
    this.length = 0;
    this.high = -1;
    this.putValue(p.messageID);
    this.putValue(p.messageSeq);
    this.putValue(p.clientMsgNo);
    this.putValue(p.timestamp);
    this.putValue(p.fromUID ?? "");
    this.putValue(p.channelID ?? "");
    this.putValue(p.channelType);
    const payload = p.payload;
    this.endSurrogate();
    this.reserve(payload.length);
    this.text.set(payload, this.length);
    this.length += payload.length;
  }

  /** The value as a template literal writes it. */
  private putValue(value: unknown): void {
    if (typeof value === "string") this.putString(value);
    else if (typeof value === "number" && Number.isSafeInteger(value) && value >= 0) {
      this.putDigits(value);
    } else this.putString(`${value as string}`);
  }

  private putDigits(value: number): void {
    this.endSurrogate();
    let digits = 1;
    for (let rest = value; rest >= 10; rest = Math.floor(rest / 10)) digits++;
    this.reserve(digits);
    let rest = value;
    for (let at = this.length + digits - 1; at >= this.length; at--) {
      this.text[at] = 0x30 + (rest % 10);
      rest = Math.floor(rest / 10);
    }
    this.length += digits;
  }

  /** UTF-8 as the text encoder writes it: a lone surrogate becomes U+FFFD. */
  private putString(text: string): void {
    this.reserve(text.length * 3 + 3);
    const out = this.text;
    let n = this.length;
    for (let i = 0; i < text.length; i++) {
      const c = text.charCodeAt(i);
      if (this.high >= 0) {
        const high = this.high;
        this.high = -1;
        if (c >= 0xdc00 && c <= 0xdfff) {
          const point = 0x10000 + ((high - 0xd800) << 10) + (c - 0xdc00);
          out[n++] = 0xf0 | (point >> 18);
          out[n++] = 0x80 | ((point >> 12) & 0x3f);
          out[n++] = 0x80 | ((point >> 6) & 0x3f);
          out[n++] = 0x80 | (point & 0x3f);
          continue;
        }
        n = putReplacement(out, n);
      }
      if (c < 0x80) out[n++] = c;
      else if (c < 0x800) {
        out[n++] = 0xc0 | (c >> 6);
        out[n++] = 0x80 | (c & 0x3f);
      } else if (c >= 0xd800 && c <= 0xdbff) this.high = c;
      else if (c >= 0xdc00 && c <= 0xdfff) n = putReplacement(out, n);
      else {
        out[n++] = 0xe0 | (c >> 12);
        out[n++] = 0x80 | ((c >> 6) & 0x3f);
        out[n++] = 0x80 | (c & 0x3f);
      }
    }
    this.length = n;
  }

  /** A high surrogate at the end of what was written stays alone. */
  private endSurrogate(): void {
    if (this.high < 0) return;
    this.high = -1;
    this.reserve(3);
    this.length = putReplacement(this.text, this.length);
  }

  private reserve(extra: number): void {
    const needed = this.length + extra;
    if (needed <= this.text.length) return;
    const grown = new Uint8Array(Math.max(needed, this.text.length * 2));
    grown.set(this.text.subarray(0, this.length));
    this.text = grown;
  }

  /** Words for `bytes` bytes and their padding, kept for the next message. */
  private wordsOf(bytes: number): Int32Array {
    const count = wordsFor(bytes);
    if (this.words.length < count) this.words = new Int32Array(count * 2);
    return this.words;
  }

  /** The Base64 characters of the first `length` bytes of `words`, in `base64`; their count. */
  private putBase64(words: Int32Array, length: number): number {
    const count = Math.ceil(length / 3) * 4;
    if (this.base64.length < count) this.base64 = new Uint8Array(count * 2);
    const out = this.base64;
    let o = 0;
    let i = 0;
    for (; i + 3 <= length; i += 3) {
      const v = (wordByte(words, i) << 16) | (wordByte(words, i + 1) << 8) | wordByte(words, i + 2);
      out[o++] = ALPHABET_CODES[v >>> 18] as number;
      out[o++] = ALPHABET_CODES[(v >>> 12) & 63] as number;
      out[o++] = ALPHABET_CODES[(v >>> 6) & 63] as number;
      out[o++] = ALPHABET_CODES[v & 63] as number;
    }
    if (i < length) {
      const two = i + 1 < length;
      const v = (wordByte(words, i) << 16) | (two ? wordByte(words, i + 1) << 8 : 0);
      out[o++] = ALPHABET_CODES[v >>> 18] as number;
      out[o++] = ALPHABET_CODES[(v >>> 12) & 63] as number;
      out[o++] = two ? (ALPHABET_CODES[(v >>> 6) & 63] as number) : PAD;
      out[o++] = PAD;
    }
    return o;
  }
}

function putReplacement(out: Uint8Array, at: number): number {
  out[at] = 0xef;
  out[at + 1] = 0xbf;
  out[at + 2] = 0xbd;
  return at + 3;
}
