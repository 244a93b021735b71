// A small PNG encoder (8-bit RGB, no interlace) over zlib, and the pictures the service makes
// with it: identicon avatars and demo photos.

import { createHash } from "node:crypto";
import { deflateSync } from "node:zlib";

const CRC_TABLE = (() => {
  const table = new Uint32Array(256);
  for (let n = 0; n < 256; n++) {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    table[n] = c >>> 0;
  }
  return table;
})();

function crc32(bytes: Uint8Array): number {
  let c = 0xffffffff;
  for (const b of bytes) c = (CRC_TABLE[(c ^ b) & 0xff] as number) ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

function chunk(type: string, data: Buffer): Buffer {
  const head = Buffer.alloc(8);
  head.writeUInt32BE(data.length, 0);
  head.write(type, 4, "latin1");
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(Buffer.concat([head.subarray(4), data])), 0);
  return Buffer.concat([head, data, crc]);
}

/** A PNG of `width` x `height` RGB pixels given by `pixel(x, y)` as [r, g, b]. */
export function encodePng(
  width: number,
  height: number,
  pixel: (x: number, y: number) => [number, number, number],
): Buffer {
  const raw = Buffer.alloc((width * 3 + 1) * height);
  let at = 0;
  for (let y = 0; y < height; y++) {
    raw[at++] = 0;
    for (let x = 0; x < width; x++) {
      const [r, g, b] = pixel(x, y);
      raw[at++] = r;
      raw[at++] = g;
      raw[at++] = b;
    }
  }
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(width, 0);
  ihdr.writeUInt32BE(height, 4);
  ihdr[8] = 8;
  ihdr[9] = 2;
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk("IHDR", ihdr),
    chunk("IDAT", deflateSync(raw)),
    chunk("IEND", Buffer.alloc(0)),
  ]);
}

function hsl(h: number, s: number, l: number): [number, number, number] {
  const a = s * Math.min(l, 1 - l);
  const f = (n: number) => {
    const k = (n + h / 30) % 12;
    return Math.round(255 * (l - a * Math.max(-1, Math.min(k - 3, 9 - k, 1))));
  };
  return [f(0), f(8), f(4)];
}

/** A symmetric 5x5 identicon of the seed (a uid or group number and its avatar version). */
export function avatarPng(seed: string, size = 120): Buffer {
  const digest = createHash("sha256").update(seed).digest();
  const hue = ((digest[0] as number) * 360) / 256;
  const fg = hsl(hue, 0.55, 0.5);
  const bg = hsl(hue, 0.35, 0.92);
  const cells: boolean[] = [];
  for (let i = 0; i < 15; i++) cells.push(((digest[1 + (i >> 3)] as number) >> (i & 7)) % 2 === 1);
  const cell = size / 6;
  return encodePng(size, size, (x, y) => {
    const cx = Math.floor((x - cell / 2) / cell);
    const cy = Math.floor((y - cell / 2) / cell);
    if (cx < 0 || cy < 0 || cx > 4 || cy > 4) return bg;
    const col = cx < 3 ? cx : 4 - cx;
    return cells[cy * 3 + col] ? fg : bg;
  });
}

/** A soft landscape-like picture for demo image messages. */
export function photoPng(seed: number, width = 480, height = 320): Buffer {
  const hue = (seed * 47) % 360;
  const sky = hsl(hue, 0.6, 0.75);
  const ground = hsl((hue + 120) % 360, 0.45, 0.4);
  const sun = hsl((hue + 40) % 360, 0.9, 0.6);
  const sunX = width * (0.2 + ((seed * 13) % 60) / 100);
  const sunY = height * 0.3;
  return encodePng(width, height, (x, y) => {
    const horizon =
      height * 0.62 + Math.sin((x / width) * Math.PI * (2 + (seed % 3))) * height * 0.06;
    if (y > horizon) return ground;
    const d = Math.hypot(x - sunX, y - sunY);
    if (d < height * 0.1) return sun;
    const t = y / horizon;
    return [Math.round(sky[0] * (1 - t * 0.3)), Math.round(sky[1] * (1 - t * 0.2)), sky[2]];
  });
}
