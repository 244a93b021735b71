// MD5 (RFC 1321) of our own. `Md5.init` hashes a text the way the IM link expects: CR LF
// counts as one LF, each UTF-16 code unit is encoded on its own (so a character outside the
// Basic Multilingual Plane becomes two three-byte sequences), and non-texts are hashed as
// their JSON text. For ASCII texts, as every text the IM client hashes is, this is plain MD5.

const S = [
  7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 5, 9, 14, 20, 5, 9, 14, 20, 5, 9, 14,
  20, 5, 9, 14, 20, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 6, 10, 15, 21, 6,
  10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21,
];

const K = Int32Array.from({ length: 64 }, (_, i) =>
  Math.floor(Math.abs(Math.sin(i + 1)) * 2 ** 32),
);

const HEX = "0123456789abcdef";

/**
 * MD5 over a byte buffer's first bytes, in buffers of its own: a digest allocates nothing, and
 * its words can be compared with a hexadecimal text without making one.
 */
export class Md5Hasher {
  /** The last digest: four words, each little-endian. */
  readonly state = new Int32Array(4);
  private readonly m = new Int32Array(16);
  private readonly tail = new Uint8Array(128);
  /** The digest's hexadecimal character codes, for one text made of them at once. */
  private readonly hex: number[] = new Array<number>(32).fill(0);

  /** The digest of `bytes[0, length)`, in `state`. */
  digest(bytes: Uint8Array, length: number): Int32Array {
    const state = this.state;
    state[0] = 0x67452301;
    state[1] = 0xefcdab89 | 0;
    state[2] = 0x98badcfe | 0;
    state[3] = 0x10325476;
    const whole = length - (length % 64);
    for (let block = 0; block < whole; block += 64) this.round(bytes, block);
    const tail = this.tail;
    const rest = length - whole;
    tail.fill(0);
    for (let i = 0; i < rest; i++) tail[i] = bytes[whole + i] as number;
    tail[rest] = 0x80;
    const end = rest + 9 <= 64 ? 64 : 128;
    const bits = length * 8;
    const low = bits >>> 0;
    const high = Math.floor(bits / 2 ** 32);
    for (let i = 0; i < 4; i++) {
      tail[end - 8 + i] = (low >>> (i * 8)) & 0xff;
      tail[end - 4 + i] = (high >>> (i * 8)) & 0xff;
    }
    this.round(tail, 0);
    if (end === 128) this.round(tail, 64);
    return state;
  }

  /** Whether `text` is the last digest's 32 lowercase hexadecimal characters. */
  matches(text: string): boolean {
    if (text.length !== 32) return false;
    for (let i = 0; i < 16; i++) {
      const byte = this.digestByte(i);
      if (
        text.charCodeAt(2 * i) !== HEX.charCodeAt(byte >>> 4) ||
        text.charCodeAt(2 * i + 1) !== HEX.charCodeAt(byte & 15)
      ) {
        return false;
      }
    }
    return true;
  }

  /** The last digest as 32 lowercase hexadecimal characters. */
  hexText(): string {
    for (let i = 0; i < 16; i++) {
      const byte = this.digestByte(i);
      this.hex[2 * i] = HEX.charCodeAt(byte >>> 4);
      this.hex[2 * i + 1] = HEX.charCodeAt(byte & 15);
    }
    return String.fromCharCode.apply(null, this.hex);
  }

  /** Byte `i` of the last digest (its words are little-endian). */
  private digestByte(i: number): number {
    return ((this.state[i >>> 2] as number) >>> ((i & 3) * 8)) & 0xff;
  }

  /** One 64-byte block of `bytes` from `at` into the state. */
  private round(bytes: Uint8Array, at: number): void {
    const m = this.m;
    for (let i = 0, o = at; i < 16; i++, o += 4) {
      m[i] =
        (bytes[o] as number) |
        ((bytes[o + 1] as number) << 8) |
        ((bytes[o + 2] as number) << 16) |
        ((bytes[o + 3] as number) << 24);
    }
    const state = this.state;
    let a = state[0] as number;
    let b = state[1] as number;
    let c = state[2] as number;
    let d = state[3] as number;
    for (let i = 0; i < 64; i++) {
      let f: number;
      let g: number;
      if (i < 16) {
        f = (b & c) | (~b & d);
        g = i;
      } else if (i < 32) {
        f = (d & b) | (~d & c);
        g = (5 * i + 1) & 15;
      } else if (i < 48) {
        f = b ^ c ^ d;
        g = (3 * i + 5) & 15;
      } else {
        f = c ^ (b | ~d);
        g = (7 * i) & 15;
      }
      const sum = (a + f + (K[i] as number) + (m[g] as number)) | 0;
      const s = S[i] as number;
      a = d;
      d = c;
      c = b;
      b = (b + ((sum << s) | (sum >>> (32 - s)))) | 0;
    }
    state[0] = ((state[0] as number) + a) | 0;
    state[1] = ((state[1] as number) + b) | 0;
    state[2] = ((state[2] as number) + c) | 0;
    state[3] = ((state[3] as number) + d) | 0;
  }
}

/** The MD5 digest of `bytes` as 32 lowercase hexadecimal characters. */
export function md5Hex(bytes: Uint8Array, hasher: Md5Hasher = new Md5Hasher()): string {
  hasher.digest(bytes, bytes.length);
  return hasher.hexText();
}

/** Each UTF-16 code unit as one, two or three bytes; CR LF first folded into LF. */
function linkBytes(text: string): Uint8Array {
  const folded = text.replace(/\r\n/g, "\n");
  const out = new Uint8Array(folded.length * 3);
  let n = 0;
  for (let i = 0; i < folded.length; i++) {
    const c = folded.charCodeAt(i);
    if (c < 0x80) {
      out[n++] = c;
    } else if (c < 0x800) {
      out[n++] = 0xc0 | (c >> 6);
      out[n++] = 0x80 | (c & 0x3f);
    } else {
      out[n++] = 0xe0 | (c >> 12);
      out[n++] = 0x80 | ((c >> 6) & 0x3f);
      out[n++] = 0x80 | (c & 0x3f);
    }
  }
  return out.subarray(0, n);
}

export const Md5 = {
  /** The digest of the value as the link hashes it; `hasher` keeps its buffers between calls. */
  init(value: unknown, hasher?: Md5Hasher): string {
    const text = typeof value === "string" ? value : (JSON.stringify(value) ?? "");
    return md5Hex(linkBytes(text), hasher);
  },
} as const;
