// AES-128-CBC with PKCS#7 padding through crypto-js, on byte arrays.

import CryptoJS from "crypto-js";
import { decodeBase64 } from "../../lib/base64";
import { fail, ok, type Result } from "../../lib/result";

type WordArray = CryptoJS.lib.WordArray;

const BLOCK = 16;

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

function words(value: Uint8Array | WordArray): WordArray {
  return value instanceof Uint8Array ? toWordArray(value) : value.clone();
}

/** Base64 of AES-128-CBC(PKCS#7(plain)). */
export function aesCbcEncrypt(
  plain: Uint8Array,
  key: Uint8Array | WordArray,
  iv: Uint8Array | WordArray,
): string {
  const encrypted = CryptoJS.AES.encrypt(toWordArray(plain), words(key), {
    iv: words(iv),
    mode: CryptoJS.mode.CBC,
    padding: CryptoJS.pad.Pkcs7,
  });
  return encrypted.ciphertext.toString(CryptoJS.enc.Base64);
}

/** The plaintext of a Base64 ciphertext; malformed Base64, length or padding is a failure. */
export function aesCbcDecrypt(
  base64: string,
  key: Uint8Array | WordArray,
  iv: Uint8Array | WordArray,
): Result<Uint8Array> {
  const cipher = decodeBase64(base64);
  if (!cipher.ok) return fail("payload is not base64");
  if (cipher.value.length === 0 || cipher.value.length % BLOCK !== 0) {
    return fail("ciphertext length is not a whole number of blocks");
  }
  const params = CryptoJS.lib.CipherParams.create({ ciphertext: toWordArray(cipher.value) });
  const padded = fromWordArray(
    CryptoJS.AES.decrypt(params, words(key), {
      iv: words(iv),
      mode: CryptoJS.mode.CBC,
      padding: CryptoJS.pad.NoPadding,
    }),
  );
  const pad = padded[padded.length - 1] as number;
  if (pad < 1 || pad > BLOCK) return fail("bad padding");
  for (let i = padded.length - pad; i < padded.length; i++) {
    if (padded[i] !== pad) return fail("bad padding");
  }
  return ok(padded.subarray(0, padded.length - pad));
}
