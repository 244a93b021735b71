// Primitive encodings of the IM link: big-endian integers, length-prefixed UTF-8 strings and the
// base-128 remaining length. The reader never reads past the bytes it was given.

export class WireError extends Error {
  override name = "WireError";
}

export const MAX_REMAINING_LENGTH = 268_435_455;
const UINT64_MAX = (1n << 64n) - 1n;
const fatalUtf8 = new TextDecoder("utf-8", { fatal: true });

export class Writer {
  private buf: Buffer;
  private len = 0;

  constructor(capacity = 128) {
    this.buf = Buffer.allocUnsafe(capacity);
  }

  private room(n: number): void {
    if (this.len + n <= this.buf.length) return;
    const next = Buffer.allocUnsafe(Math.max(this.buf.length * 2, this.len + n));
    this.buf.copy(next, 0, 0, this.len);
    this.buf = next;
  }

  u8(value: number): this {
    this.room(1);
    this.buf[this.len++] = value & 0xff;
    return this;
  }

  u16(value: number): this {
    this.room(2);
    this.buf.writeUInt16BE(value & 0xffff, this.len);
    this.len += 2;
    return this;
  }

  /** The low 32 bits of the value. */
  u32(value: number): this {
    this.room(4);
    this.buf.writeUInt32BE(value >>> 0, this.len);
    this.len += 4;
    return this;
  }

  u64(value: bigint): this {
    if (value < 0n || value > UINT64_MAX) throw new WireError(`uint64 out of range: ${value}`);
    this.room(8);
    this.buf.writeBigUInt64BE(value, this.len);
    this.len += 8;
    return this;
  }

  str(text: string | undefined): this {
    const bytes = Buffer.from(text ?? "", "utf8");
    if (bytes.length > 0xffff) throw new WireError(`string of ${bytes.length} bytes is too long`);
    this.u16(bytes.length);
    return this.raw(bytes);
  }

  raw(bytes: Uint8Array): this {
    this.room(bytes.length);
    this.buf.set(bytes, this.len);
    this.len += bytes.length;
    return this;
  }

  get length(): number {
    return this.len;
  }

  bytes(): Buffer {
    return this.buf.subarray(0, this.len);
  }
}

export function remainingLengthBytes(value: number): number[] {
  if (!Number.isInteger(value) || value < 0 || value > MAX_REMAINING_LENGTH) {
    throw new WireError(`remaining length out of range: ${value}`);
  }
  const out: number[] = [];
  do {
    let digit = value % 128;
    value = Math.floor(value / 128);
    if (value > 0) digit |= 0x80;
    out.push(digit);
  } while (value > 0);
  return out;
}

/** What the remaining length at `offset` says: the value and how many bytes it took, or
 *  `incomplete` when the bytes end inside it. More than four bytes is an error. */
export function readRemainingLength(
  bytes: Uint8Array,
  offset: number,
): { value: number; size: number } | "incomplete" {
  let value = 0;
  let multiplier = 1;
  for (let i = 0; i < 4; i++) {
    const at = offset + i;
    if (at >= bytes.length) return "incomplete";
    const b = bytes[at] as number;
    value += (b & 0x7f) * multiplier;
    if ((b & 0x80) === 0) return { value, size: i + 1 };
    multiplier *= 128;
  }
  throw new WireError("remaining length longer than 4 bytes");
}

export class Reader {
  constructor(
    private readonly bytes: Uint8Array,
    public offset = 0,
    private readonly end = bytes.length,
  ) {}

  private need(n: number, what: string): void {
    if (this.offset + n > this.end) throw new WireError(`${what} runs past the end of the packet`);
  }

  u8(what = "uint8"): number {
    this.need(1, what);
    return this.bytes[this.offset++] as number;
  }

  u16(what = "uint16"): number {
    this.need(2, what);
    const v = ((this.bytes[this.offset] as number) << 8) | (this.bytes[this.offset + 1] as number);
    this.offset += 2;
    return v;
  }

  u32(what = "uint32"): number {
    this.need(4, what);
    const b = this.bytes;
    const o = this.offset;
    this.offset += 4;
    return (
      (b[o] as number) * 0x1000000 +
      (((b[o + 1] as number) << 16) | ((b[o + 2] as number) << 8) | (b[o + 3] as number))
    );
  }

  u64(what = "uint64"): bigint {
    const high = this.u32(what);
    const low = this.u32(what);
    return (BigInt(high) << 32n) | BigInt(low);
  }

  str(what = "string"): string {
    const n = this.u16(what);
    this.need(n, what);
    const slice = this.bytes.subarray(this.offset, this.offset + n);
    this.offset += n;
    try {
      return fatalUtf8.decode(slice);
    } catch {
      throw new WireError(`${what} is not valid UTF-8`);
    }
  }

  rest(): Buffer {
    const slice = Buffer.from(
      this.bytes.buffer,
      this.bytes.byteOffset + this.offset,
      this.end - this.offset,
    );
    this.offset = this.end;
    return slice;
  }
}
