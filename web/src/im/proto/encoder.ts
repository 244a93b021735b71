// Writes the primitive encodings of the IM link: big-endian integers, length-prefixed UTF-8
// strings, raw bytes.

import BigNumber from "bignumber.js";
import { utf8Encode } from "../../lib/utf8";
import { CodecError } from "./codec_error";

export const MAX_STRING_BYTES = 0xffff;
const UINT64_LIMIT = 2n ** 64n;

export class Encoder {
  private buffer = new Uint8Array(64);
  private length = 0;

  private reserve(extra: number): void {
    const needed = this.length + extra;
    if (needed <= this.buffer.length) return;
    let size = this.buffer.length * 2;
    while (size < needed) size *= 2;
    const grown = new Uint8Array(size);
    grown.set(this.buffer.subarray(0, this.length));
    this.buffer = grown;
  }

  writeByte(value: number): this {
    this.reserve(1);
    this.buffer[this.length++] = value & 0xff;
    return this;
  }

  writeUint8(value: number): this {
    return this.writeByte(value);
  }

  writeBytes(bytes: ArrayLike<number>): this {
    this.reserve(bytes.length);
    this.buffer.set(bytes, this.length);
    this.length += bytes.length;
    return this;
  }

  writeInt16(value: number): this {
    this.reserve(2);
    this.buffer[this.length++] = (value >>> 8) & 0xff;
    this.buffer[this.length++] = value & 0xff;
    return this;
  }

  /** Writes the low 32 bits of `value`. */
  writeInt32(value: number): this {
    const v = value >>> 0;
    this.reserve(4);
    this.buffer[this.length++] = (v >>> 24) & 0xff;
    this.buffer[this.length++] = (v >>> 16) & 0xff;
    this.buffer[this.length++] = (v >>> 8) & 0xff;
    this.buffer[this.length++] = v & 0xff;
    return this;
  }

  /** Writes an unsigned 64-bit integer exactly, high 32 bits first. */
  writeInt64(value: BigNumber | number | string): this {
    const big = BigNumber.isBigNumber(value) ? value : new BigNumber(value);
    if (!big.isInteger()) throw new CodecError(`not a 64-bit integer: ${big.toString()}`);
    const n = BigInt(big.toFixed());
    if (n < 0n || n >= UINT64_LIMIT) throw new CodecError(`out of the 64-bit range: ${n}`);
    this.writeInt32(Number(n >> 32n));
    return this.writeInt32(Number(n & 0xffffffffn));
  }

  /** A uint16 byte count then the UTF-8 bytes; an absent string is written as length 0. */
  writeString(text: string | undefined | null): this {
    const bytes = text ? utf8Encode(text) : new Uint8Array(0);
    if (bytes.length > MAX_STRING_BYTES) {
      throw new CodecError(`string field of ${bytes.length} bytes exceeds ${MAX_STRING_BYTES}`);
    }
    this.writeInt16(bytes.length);
    return this.writeBytes(bytes);
  }

  toUint8Array(): Uint8Array {
    return this.buffer.slice(0, this.length);
  }
}
