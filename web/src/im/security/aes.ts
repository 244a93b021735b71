// AES-128-CBC with PKCS#7 padding through crypto-js, on byte arrays. An `AesCbc` keeps one
// encryptor and one decryptor for its key: crypto-js expands the key once, and each call only
// resets the cipher to the IV.

import CryptoJS from "crypto-js";
import { decodeBase64 } from "../../lib/base64";
import { fail, ok, type Result } from "../../lib/result";

type WordArray = CryptoJS.lib.WordArray;
type Cipher = ReturnType<typeof CryptoJS.algo.AES.createEncryptor>;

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

export class AesCbc {
  private readonly encryptor: Cipher;
  private readonly decryptor: Cipher;

  constructor(key: Uint8Array, iv: Uint8Array) {
    const keyWords = toWordArray(key);
    const cbc = { iv: toWordArray(iv), mode: CryptoJS.mode.CBC };
    this.encryptor = CryptoJS.algo.AES.createEncryptor(keyWords, {
      ...cbc,
      padding: CryptoJS.pad.Pkcs7,
    });
    // crypto-js would strip a bad padding unchecked: `decrypt` checks it, so that it fails
    this.decryptor = CryptoJS.algo.AES.createDecryptor(keyWords, {
      ...cbc,
      padding: CryptoJS.pad.NoPadding,
    });
  }

  /** Base64 of AES-128-CBC(PKCS#7(plain)). */
  encrypt(plain: Uint8Array): string {
    this.encryptor.reset();
    return btoa(byteText(fromWordArray(this.encryptor.finalize(toWordArray(plain)))));
  }

  /** The plaintext of a Base64 ciphertext; malformed Base64, length or padding is a failure. */
  decrypt(base64: string): Result<Uint8Array> {
    const cipher = decodeBase64(base64);
    if (!cipher.ok) return fail("payload is not base64");
    if (cipher.value.length === 0 || cipher.value.length % BLOCK !== 0) {
      return fail("ciphertext length is not a whole number of blocks");
    }
    this.decryptor.reset();
    const padded = fromWordArray(this.decryptor.finalize(toWordArray(cipher.value)));
    const pad = padded[padded.length - 1] as number;
    if (pad < 1 || pad > BLOCK) return fail("bad padding");
    for (let i = padded.length - pad; i < padded.length; i++) {
      if (padded[i] !== pad) return fail("bad padding");
    }
    return ok(padded.subarray(0, padded.length - pad));
  }
}

/** `AesCbc.decrypt` with a cipher of its own. */
export function aesCbcDecrypt(base64: string, key: Uint8Array, iv: Uint8Array): Result<Uint8Array> {
  return new AesCbc(key, iv).decrypt(base64);
}
