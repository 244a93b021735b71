// Reads the primitive encodings of the IM link. Reading never passes the end given at
// construction (the packet's end): a field that would is a CodecError.

import BigNumber from "bignumber.js";
import { utf8DecodeStrict } from "../../lib/utf8";
import { CodecError } from "./codec_error";

/** The remaining-length field takes at most four bytes. */
export const MAX_VARIABLE_LENGTH_BYTES = 4;

export class Decoder {
  offset = 0;
  private end: number;

  constructor(
    private readonly data: Uint8Array,
    end: number = data.length,
  ) {
    this.end = Math.min(end, data.length);
  }

  /** Reading ends at `end` from now on (the packet's end), or where it ended before. */
  narrow(end: number): this {
    this.end = Math.min(end, this.end);
    this.offset = Math.min(this.offset, this.end);
    return this;
  }

  /** Moves the read position to `offset` (within the bytes). */
  skipTo(offset: number): this {
    this.offset = Math.min(offset, this.end);
    return this;
  }

  private need(count: number, what: string): void {
    if (this.offset + count > this.end) {
      throw new CodecError(`${what} runs past the end of the packet`);
    }
  }

  readByte(): number {
    this.need(1, "byte");
    return this.data[this.offset++] as number;
  }

  /** `count` bytes, big-endian, as an exact number. */
  readNum(count: number): BigNumber {
    this.need(count, `${count}-byte number`);
    let value = 0n;
    for (let i = 0; i < count; i++)
      value = (value << 8n) | BigInt(this.data[this.offset++] as number);
    return new BigNumber(value.toString());
  }

  readInt16(): number {
    this.need(2, "uint16");
    const d = this.data;
    const v = ((d[this.offset] as number) << 8) | (d[this.offset + 1] as number);
    this.offset += 2;
    return v;
  }

  readInt32(): number {
    this.need(4, "uint32");
    const d = this.data;
    const o = this.offset;
    const v =
      (d[o] as number) * 0x1000000 +
      (((d[o + 1] as number) << 16) | ((d[o + 2] as number) << 8) | (d[o + 3] as number));
    this.offset += 4;
    return v;
  }

  readInt64(): BigNumber {
    return new BigNumber(this.readInt64Text());
  }

  /** An unsigned 64-bit integer as its decimal text. */
  readInt64Text(): string {
    const high = this.readInt32();
    const low = this.readInt32();
    // below 2^53 the number is exact
    if (high < 0x200000) return String(high * 0x1_0000_0000 + low);
    return ((BigInt(high) << 32n) | BigInt(low)).toString();
  }

  readString(): string {
    const length = this.readInt16();
    if (length === 0) return "";
    this.need(length, "string");
    const text = utf8DecodeStrict(this.data.subarray(this.offset, this.offset + length));
    if (text === undefined) throw new CodecError("string field is not valid UTF-8");
    this.offset += length;
    return text;
  }

  /** The bytes up to the packet's end where they lie, for what is read at once and not kept
   *  (a RECV's payload): no copy of them. */
  readRemainingView(): Uint8Array {
    const bytes = this.data.subarray(this.offset, this.end);
    this.offset = this.end;
    return bytes;
  }

  /** The raw bytes up to the packet's end. */
  readRemaining(): Uint8Array {
    const bytes = this.data.slice(this.offset, this.end);
    this.offset = this.end;
    return bytes;
  }

  /** The remaining-length field: base-128 groups, least significant first, at most 4 bytes. */
  readVariableLength(): number {
    let value = 0;
    let multiplier = 1;
    for (let i = 0; i < MAX_VARIABLE_LENGTH_BYTES; i++) {
      const byte = this.readByte();
      value += (byte & 0x7f) * multiplier;
      if ((byte & 0x80) === 0) return value;
      multiplier *= 128;
    }
    throw new CodecError("remaining length is longer than 4 bytes");
  }
}
