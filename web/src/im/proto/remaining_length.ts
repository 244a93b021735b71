// The remaining-length field: base-128 groups, least significant first, bit 7 set on every
// byte but the last. Four bytes at most, so a body is shorter than 268,435,456 bytes.

import { CodecError } from "./codec_error";

export const MAX_REMAINING_LENGTH = 268_435_455;

export function encodeRemainingLength(length: number): number[] {
  if (!Number.isInteger(length) || length < 0 || length > MAX_REMAINING_LENGTH) {
    throw new CodecError(`body of ${length} bytes is too long for one packet`);
  }
  const out: number[] = [];
  let rest = length;
  do {
    let byte = rest % 128;
    rest = Math.floor(rest / 128);
    if (rest > 0) byte |= 0x80;
    out.push(byte);
  } while (rest > 0);
  return out;
}
