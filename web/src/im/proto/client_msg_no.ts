// 32 lowercase hexadecimal digits from a secure random source, shaped as a version-4 UUID
// without hyphens: the 13th digit is "4", the 17th one of 8, 9, a, b.

export type RandomFill = (bytes: Uint8Array<ArrayBuffer>) => Uint8Array;

const secureRandom: RandomFill = (bytes) => crypto.getRandomValues(bytes);

export function newClientMsgNo(random: RandomFill = secureRandom): string {
  const bytes = random(new Uint8Array(16));
  bytes[6] = ((bytes[6] as number) & 0x0f) | 0x40;
  bytes[8] = ((bytes[8] as number) & 0x3f) | 0x80;
  let hex = "";
  for (const byte of bytes) hex += byte.toString(16).padStart(2, "0");
  return hex;
}
