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
export const NOT_BLOCKS = "ciphertext length is not a whole number of blocks";
export const BAD_PADDING = "bad padding";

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
  encryptBlock(words: Int32Array, offset: number): void;
  decryptBlock(words: Int32Array, offset: number): void;
}

/** The bytes [0, length) as big-endian words into `words` from 0, the last one zero-filled. */
export function packWords(bytes: Uint8Array, length: number, words: Int32Array): void {
  const whole = length & ~3;
  let w = 0;
  for (let i = 0; i < whole; i += 4, w++) {
    words[w] =
      ((bytes[i] as number) << 24) |
      ((bytes[i + 1] as number) << 16) |
      ((bytes[i + 2] as number) << 8) |
      (bytes[i + 3] as number);
  }
  if (whole === length) return;
  let last = 0;
  for (let i = whole; i < length; i++) last |= (bytes[i] as number) << (24 - (i & 3) * 8);
  words[w] = last;
}

/** Byte `i` of big-endian words. */
export function wordByte(words: Int32Array, i: number): number {
  return ((words[i >>> 2] as number) >>> (24 - (i & 3) * 8)) & 0xff;
}

/** The first `length` bytes of big-endian words. */
function wordBytes(words: Int32Array, length: number): Uint8Array {
  const out = new Uint8Array(length);
  for (let i = 0; i < length; i++) out[i] = wordByte(words, i);
  return out;
}

/** Words for `bytes` bytes and a block of padding. */
export function wordsFor(bytes: number): number {
  return ((bytes >>> 4) + 1) * 4;
}

export class AesCbc {
  /** crypto-js's AES with this key expanded (both directions), used one block at a time. */
  private readonly blocks: AesBlocks;
  private readonly iv = new Int32Array(4);

  constructor(key: Uint8Array, iv: Uint8Array) {
    this.blocks = CryptoJS.algo.AES.createEncryptor(toWordArray(key), {
      iv: toWordArray(iv),
    }) as unknown as AesBlocks;
    packWords(iv, Math.min(iv.length, BLOCK), this.iv);
  }

  /** Base64 of AES-128-CBC(PKCS#7(plain)). */
  encrypt(plain: Uint8Array): string {
    const words = new Int32Array(wordsFor(plain.length));
    packWords(plain, plain.length, words);
    const length = this.encryptWords(words, plain.length);
    return btoa(byteText(wordBytes(words, length)));
  }

  /**
   * Pads the `length` plain bytes that `words` holds big-endian (PKCS#7) and encrypts them in
   * place (`words` has room for `wordsFor(length)`); gives the ciphertext's length in bytes.
   */
  encryptWords(words: Int32Array, length: number): number {
    const pad = BLOCK - (length % BLOCK);
    const padded = length + pad;
    for (let i = length; i < padded; i++) {
      const w = i >>> 2;
      // the word of the plain text's last bytes is zero-filled past them, the others are not
      words[w] = (i & 3) === 0 ? pad << 24 : (words[w] as number) | (pad << (24 - (i & 3) * 8));
    }
    for (let o = 0; o < padded >>> 2; o += 4) {
      this.chain(words, o);
      this.blocks.encryptBlock(words, o);
    }
    return padded;
  }

  /** CBC's chaining: XORs block `o` of `words` with the block before it, the first with the IV. */
  private chain(words: Int32Array, o: number): void {
    const before = o === 0 ? this.iv : words;
    const at = o === 0 ? 0 : o - 4;
    words[o] = (words[o] as number) ^ (before[at] as number);
    words[o + 1] = (words[o + 1] as number) ^ (before[at + 1] as number);
    words[o + 2] = (words[o + 2] as number) ^ (before[at + 2] as number);
    words[o + 3] = (words[o + 3] as number) ^ (before[at + 3] as number);
  }

  /** The plaintext of a Base64 ciphertext; malformed Base64, length or padding is a failure. */
  decrypt(base64: string): Result<Uint8Array> {
    const cipher = decodeBase64(base64);
    if (!cipher.ok) return fail("payload is not base64");
    const length = cipher.value.length;
    if (length === 0 || length % BLOCK !== 0) return fail(NOT_BLOCKS);
    const words = new Int32Array(length >>> 2);
    packWords(cipher.value, length, words);
    const plain = this.decryptWords(words, length);
    return plain < 0 ? fail(BAD_PADDING) : ok(wordBytes(words, plain));
  }

  /**
   * Decrypts the `length` ciphertext bytes (whole blocks) that `words` holds, in place; gives
   * the plaintext's length without its padding, -1 when the padding is malformed.
   */
  decryptWords(words: Int32Array, length: number): number {
    // from the last block to the first, so that the block before is still the ciphertext
    for (let o = (length >>> 2) - 4; o >= 0; o -= 4) {
      this.blocks.decryptBlock(words, o);
      this.chain(words, o);
    }
    const pad = wordByte(words, length - 1);
    if (pad < 1 || pad > BLOCK) return -1;
    for (let i = length - pad; i < length; i++) if (wordByte(words, i) !== pad) return -1;
    return length - pad;
  }
}

/** `AesCbc.decrypt` with a cipher of its own. */
export function aesCbcDecrypt(base64: string, key: Uint8Array, iv: Uint8Array): Result<Uint8Array> {
  return new AesCbc(key, iv).decrypt(base64);
}
