// UTF-8 between texts and bytes. Reading is strict: malformed bytes are a failure, not U+FFFD.

import { fail, ok, type Result } from "./result";

const encoder = new TextEncoder();
const strictDecoder = new TextDecoder("utf-8", { fatal: true, ignoreBOM: true });
const lenientDecoder = new TextDecoder("utf-8", { ignoreBOM: true });

export function utf8Encode(text: string): Uint8Array {
  return encoder.encode(text);
}

export const INVALID_UTF8 = "invalid utf-8";

export function utf8Decode(bytes: Uint8Array): Result<string> {
  const text = utf8DecodeStrict(bytes);
  return text === undefined ? fail(INVALID_UTF8) : ok(text);
}

/** As `utf8Decode`, without a result record: undefined for malformed bytes. */
export function utf8DecodeStrict(bytes: Uint8Array): string | undefined {
  try {
    return strictDecoder.decode(bytes);
  } catch {
    return undefined;
  }
}

/** Reads bytes as UTF-8, replacing malformed sequences. */
export function utf8DecodeLenient(bytes: Uint8Array): string {
  return lenientDecoder.decode(bytes);
}

// A surrogate pair, or a surrogate on its own.
const surrogates = /[\uD800-\uDBFF][\uDC00-\uDFFF]|[\uD800-\uDFFF]/g;

/**
 * The text with each lone surrogate (a text cut inside an emoji) replaced by U+FFFD, as UTF-8
 * writes it: a text that `encodeURIComponent` and the program take.
 */
export function wellFormed(text: string): string {
  return text.replace(surrogates, (found) => (found.length === 2 ? found : "\uFFFD"));
}
