// AES-128-CBC with PKCS#7 padding on byte arrays, with crypto-js's AES. An `AesCbc` expands its
// key once and runs the chaining and padding itself over crypto-js's block functions: a message
// costs the cipher's rounds and one array of words, not the cipher objects, word arrays and
// padding objects that crypto-js's own finalize makes on every call.

import CryptoJS from "crypto-js";
import { decodeBase64 } from "../../lib/base64";
import { fail, ok, type Result } from "../../lib/result";

type WordArray = CryptoJS.lib.WordArray;

const BLOCK = 16;
const CHUNK = 0x2000;
const latin1 = new TextDecoder("latin1");
const BEYOND_LATIN1 = /[\u0100-\uffff]/;

export function toWordArray(bytes: Uint8Array): WordArray {
  const words = new Array<number>((bytes.length + 3) >>> 2);
  for (let w = 0, i = 0; w < words.length; w++, i += 4) {
    words[w] =
      ((bytes[i] ?? 0) << 24) |
      ((bytes[i + 1] ?? 0) << 16) |
      ((bytes[i + 2] ?? 0) << 8) |
      (bytes[i + 3] ?? 0);
  }
  return CryptoJS.lib.WordArray.create(words, bytes.length);
}

export function fromWordArray(array: WordArray): Uint8Array {
  const out = new Uint8Array(array.sigBytes);
  for (let i = 0; i < array.sigBytes; i++) {
    out[i] = ((array.words[i >>> 2] as number) >>> (24 - (i & 3) * 8)) & 0xff;
  }
  return out;
}

/** Each byte as the character of the same code (U+0000 to U+00FF). */
export function byteText(bytes: Uint8Array): string {
  let text = "";
  for (let i = 0; i < bytes.length; i += CHUNK) {
    text += String.fromCharCode.apply(null, bytes.subarray(i, i + CHUNK) as unknown as number[]);
  }
  return text;
}

/** As `byteText`, faster for bytes that are nearly all ASCII (a Base64 text). */
export function asciiText(bytes: Uint8Array): string {
  const text = latin1.decode(bytes);
  // browsers read "latin1" as windows-1252, where most of 0x80 to 0x9F are other characters
  return BEYOND_LATIN1.test(text) ? byteText(bytes) : text;
}

/** The block functions of crypto-js's AES cipher: each works on four words in place. */
interface AesBlocks {
  encryptBlock(words: number[], offset: number): void;
  decryptBlock(words: number[], offset: number): void;
}

/** The bytes as `words` big-endian words, zero-filled past their end. */
function blockWords(bytes: Uint8Array, words: number): number[] {
  const out = new Array<number>(words).fill(0);
  for (let i = 0; i < bytes.length; i++) {
    out[i >>> 2] = (out[i >>> 2] as number) | ((bytes[i] as number) << (24 - (i & 3) * 8));
  }
  return out;
}

export class AesCbc {
  /** crypto-js's AES with this key expanded (both directions), used one block at a time. */
  private readonly blocks: AesBlocks;
  private readonly iv: number[];

  constructor(key: Uint8Array, iv: Uint8Array) {
    this.blocks = CryptoJS.algo.AES.createEncryptor(toWordArray(key), {
      iv: toWordArray(iv),
    }) as unknown as AesBlocks;
    this.iv = blockWords(iv.subarray(0, BLOCK), 4);
  }

  /** Base64 of AES-128-CBC(PKCS#7(plain)). */
  encrypt(plain: Uint8Array): string {
    const pad = BLOCK - (plain.length % BLOCK);
    const length = plain.length + pad;
    const words = blockWords(plain, length >>> 2);
    for (let i = plain.length; i < length; i++) {
      words[i >>> 2] = (words[i >>> 2] as number) | (pad << (24 - (i & 3) * 8));
    }
    let p0 = this.iv[0] as number;
    let p1 = this.iv[1] as number;
    let p2 = this.iv[2] as number;
    let p3 = this.iv[3] as number;
    for (let o = 0; o < words.length; o += 4) {
      words[o] = (words[o] as number) ^ p0;
      words[o + 1] = (words[o + 1] as number) ^ p1;
      words[o + 2] = (words[o + 2] as number) ^ p2;
      words[o + 3] = (words[o + 3] as number) ^ p3;
      this.blocks.encryptBlock(words, o);
      p0 = words[o] as number;
      p1 = words[o + 1] as number;
      p2 = words[o + 2] as number;
      p3 = words[o + 3] as number;
    }
    return btoa(byteText(wordBytes(words, length)));
  }

  /** The plaintext of a Base64 ciphertext; malformed Base64, length or padding is a failure. */
  decrypt(base64: string): Result<Uint8Array> {
    const cipher = decodeBase64(base64);
    if (!cipher.ok) return fail("payload is not base64");
    const length = cipher.value.length;
    if (length === 0 || length % BLOCK !== 0) {
      return fail("ciphertext length is not a whole number of blocks");
    }
    const words = blockWords(cipher.value, length >>> 2);
    let p0 = this.iv[0] as number;
    let p1 = this.iv[1] as number;
    let p2 = this.iv[2] as number;
    let p3 = this.iv[3] as number;
    for (let o = 0; o < words.length; o += 4) {
      const c0 = words[o] as number;
      const c1 = words[o + 1] as number;
      const c2 = words[o + 2] as number;
      const c3 = words[o + 3] as number;
      this.blocks.decryptBlock(words, o);
      words[o] = (words[o] as number) ^ p0;
      words[o + 1] = (words[o + 1] as number) ^ p1;
      words[o + 2] = (words[o + 2] as number) ^ p2;
      words[o + 3] = (words[o + 3] as number) ^ p3;
      p0 = c0;
      p1 = c1;
      p2 = c2;
      p3 = c3;
    }
    const padded = wordBytes(words, length);
    const pad = padded[length - 1] as number;
    if (pad < 1 || pad > BLOCK) return fail("bad padding");
    for (let i = length - pad; i < length; i++) {
      if (padded[i] !== pad) return fail("bad padding");
    }
    return ok(padded.subarray(0, length - pad));
  }
}

/** The first `length` bytes of big-endian words. */
function wordBytes(words: number[], length: number): Uint8Array {
  const out = new Uint8Array(length);
  for (let i = 0; i < length; i++)
    out[i] = ((words[i >>> 2] as number) >>> (24 - (i & 3) * 8)) & 0xff;
  return out;
}

/** `AesCbc.decrypt` with a cipher of its own. */
export function aesCbcDecrypt(base64: string, key: Uint8Array, iv: Uint8Array): Result<Uint8Array> {
  return new AesCbc(key, iv).decrypt(base64);
}
