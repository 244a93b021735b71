// Standard Base64 with padding (RFC 4648). Decoding is strict: anything else is a failure.
// The decoder is one linear pass over a lookup table (no regular expression, no recursion), so
// its cost is the text's length; `decodeBase64Sliced` does the same pass in slices, handing the
// thread back between them, for bodies large enough to hold up the page.

import { fail, ok, type Result } from "./result";
import { defaultYield, nextTask, type Yield } from "./yield_to";

const CHUNK = 0x8000;
const ALPHABET = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
/** The alphabet's character codes, by value, for an encoder writing codes. */
export const ALPHABET_CODES = Uint8Array.from(ALPHABET, (c) => c.charCodeAt(0));
/** The code of "=". */
export const PAD = 0x3d;
const INVALID = "invalid base64";

/** The value of each ASCII code, -1 for codes outside the alphabet. */
const VALUES = (() => {
  const table = new Int8Array(128).fill(-1);
  for (let i = 0; i < ALPHABET.length; i++) table[ALPHABET.charCodeAt(i)] = i;
  return table;
})();

/** Characters decoded between two hand-backs of the sliced decoder (192 KiB of bytes). */
export const SLICE_CHARS = 256 * 1024;

export function encodeBase64(bytes: Uint8Array): string {
  let binary = "";
  for (let i = 0; i < bytes.length; i += CHUNK) {
    binary += String.fromCharCode(...bytes.subarray(i, i + CHUNK));
  }
  return btoa(binary);
}

/** Where a text's quads without padding end, and how many bytes it makes; none when malformed. */
interface Layout {
  /** The characters [0, full) are whole quads without padding. */
  full: number;
  /** 0, 1 or 2 "=" in the last quad. */
  pad: number;
  bytes: number;
}

/** The "=" at the end of a text of `n` characters (a multiple of 4) whose last two are given. */
function padOf(n: number, last: number | undefined, beforeLast: number | undefined): number {
  if (n === 0 || last !== PAD) return 0;
  return beforeLast === PAD ? 2 : 1;
}

function layoutOf(text: string): Layout | undefined {
  const n = text.length;
  if (n % 4 !== 0) return undefined;
  const pad = padOf(n, text.charCodeAt(n - 1), text.charCodeAt(n - 2));
  return { full: pad === 0 ? n : n - 4, pad, bytes: (n / 4) * 3 - pad };
}

function value(code: number): number {
  return code < 128 ? (VALUES[code] as number) : -1;
}

/** Decodes the whole quads [from, to) into `out`; false at a character outside the alphabet. */
function decodeQuads(text: string, from: number, to: number, out: Uint8Array): boolean {
  let o = (from / 4) * 3;
  for (let i = from; i < to; i += 4) {
    const a = value(text.charCodeAt(i));
    const b = value(text.charCodeAt(i + 1));
    const c = value(text.charCodeAt(i + 2));
    const d = value(text.charCodeAt(i + 3));
    if ((a | b | c | d) < 0) return false;
    const v = (a << 18) | (b << 12) | (c << 6) | d;
    out[o] = v >>> 16;
    out[o + 1] = (v >>> 8) & 0xff;
    out[o + 2] = v & 0xff;
    o += 3;
  }
  return true;
}

/** Decodes the padded last quad, when there is one. */
function decodeTail(text: string, layout: Layout, out: Uint8Array): boolean {
  if (layout.pad === 0) return true;
  const i = layout.full;
  const a = value(text.charCodeAt(i));
  const b = value(text.charCodeAt(i + 1));
  const c = layout.pad === 1 ? value(text.charCodeAt(i + 2)) : 0;
  return putTail(a, b, c, layout.pad, out, (i / 4) * 3);
}

/** The bytes of a last quad of values `a`, `b`, `c` and `pad` "=" at `out[o]`; false at a
 *  character outside the alphabet. */
function putTail(
  a: number,
  b: number,
  c: number,
  pad: number,
  out: Uint8Array,
  o: number,
): boolean {
  if ((a | b | c) < 0) return false;
  out[o] = (a << 2) | (b >> 4);
  if (pad === 1) out[o + 1] = ((b & 0x0f) << 4) | (c >> 2);
  return true;
}

export function decodeBase64(text: string): Result<Uint8Array> {
  const layout = layoutOf(text);
  if (!layout) return fail(INVALID);
  const out = new Uint8Array(layout.bytes);
  if (!decodeQuads(text, 0, layout.full, out) || !decodeTail(text, layout, out)) {
    return fail(INVALID);
  }
  return ok(out);
}

/** The bytes of a Base64 text of `ascii[0, length)`; none when `decodeBase64` would fail. */
export function decodedLength(ascii: Uint8Array, length: number): number | undefined {
  if (length % 4 !== 0) return undefined;
  return (length / 4) * 3 - padOf(length, ascii[length - 1], ascii[length - 2]);
}

/**
 * `decodeBase64` of a text held as its character codes, `ascii[0, length)`, into `out` (room for
 * `decodedLength`): the same bytes, and false where it fails.
 *
 * Its loop repeats `decodeQuads` over the codes on purpose: one loop reading either a text or
 * its codes tests which on every character, and decodes a received message's payload a quarter
 * to a third slower.
 */
export function decodeBase64Into(ascii: Uint8Array, length: number, out: Uint8Array): boolean {
  const bytes = decodedLength(ascii, length);
  if (bytes === undefined) return false;
  const pad = (length / 4) * 3 - bytes;
  const full = pad === 0 ? length : length - 4;
  let o = 0;
  for (let i = 0; i < full; i += 4) {
    const a = value(ascii[i] as number);
    const b = value(ascii[i + 1] as number);
    const c = value(ascii[i + 2] as number);
    const d = value(ascii[i + 3] as number);
    if ((a | b | c | d) < 0) return false;
    const v = (a << 18) | (b << 12) | (c << 6) | d;
    out[o] = v >>> 16;
    out[o + 1] = (v >>> 8) & 0xff;
    out[o + 2] = v & 0xff;
    o += 3;
  }
  if (pad === 0) return true;
  const a = value(ascii[full] as number);
  const b = value(ascii[full + 1] as number);
  const c = pad === 1 ? value(ascii[full + 2] as number) : 0;
  return putTail(a, b, c, pad, out, o);
}

/**
 * The same decoding as `decodeBase64`, `sliceChars` characters at a time with the thread handed
 * back between slices; a text of one slice or less is decoded at once.
 */
export async function decodeBase64Sliced(
  text: string,
  yieldTo: Yield = defaultYield(),
  sliceChars: number = SLICE_CHARS,
): Promise<Result<Uint8Array>> {
  if (text.length <= sliceChars) return decodeBase64(text);
  const layout = layoutOf(text);
  if (!layout) return fail(INVALID);
  const out = new Uint8Array(layout.bytes);
  const step = Math.max(4, sliceChars - (sliceChars % 4));
  for (let from = 0; from < layout.full; from += step) {
    if (from > 0) await nextTask(yieldTo);
    if (!decodeQuads(text, from, Math.min(from + step, layout.full), out)) return fail(INVALID);
  }
  return decodeTail(text, layout, out) ? ok(out) : fail(INVALID);
}
