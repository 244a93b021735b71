import { describe, expect, it } from "vitest";
import {
  decodeBase64,
  decodeBase64Into,
  decodeBase64Sliced,
  decodedLength,
  encodeBase64,
} from "./base64";
import type { Yield } from "./yield_to";

function bytesOf(n: number): Uint8Array {
  const bytes = new Uint8Array(n);
  for (let i = 0; i < n; i++) bytes[i] = (i * 31 + 7) & 0xff;
  return bytes;
}

describe("Base64", () => {
  it.each([
    ["", []],
    ["Zg==", [0x66]],
    ["Zm8=", [0x66, 0x6f]],
    ["Zm9v", [0x66, 0x6f, 0x6f]],
    ["+/+/", [0xfb, 0xff, 0xbf]],
  ])("%j decodes", (text, bytes) => {
    expect(decodeBase64(text)).toEqual({ ok: true, value: Uint8Array.from(bytes) });
  });

  it.each([
    "Zg",
    "Zg=",
    "Zg=x",
    "Z===",
    "====",
    "Zm9v=",
    "Zm-v",
    "Zm_v",
    "Zm9 ",
    "Zm9\u00e9",
    "Zm\u4e2dv",
    "Zg==Zm9v",
  ])("%j is refused", (text) => {
    expect(decodeBase64(text).ok).toBe(false);
  });

  it("decodes character codes into a buffer as it decodes the text, and refuses what it refuses", () => {
    const texts = [
      ...["", "Zg==", "Zm8=", "Zm9v", "Zm9vYg==", "AAECAwQFBgc=", "+/+/", "Zh==", "Zm9=", "Zg=="],
      ...["Zg", "Zg=", "Zg=x", "Z===", "====", "Zm9v=", "Zm-v", "Zm9 ", "Zm9\u00e9", "Zg==Zm9v"],
      encodeBase64(bytesOf(1000)),
    ];
    for (const text of texts) {
      const codes = Uint8Array.from(text, (c) => c.charCodeAt(0) & 0xff);
      // the codes sit at the front of a longer buffer, as in a kept one
      const held = new Uint8Array(codes.length + 5).fill(0x41);
      held.set(codes);
      const out = new Uint8Array(1000).fill(0xee);
      const expected = decodeBase64(text);
      const length = decodedLength(held, codes.length);
      const decoded = decodeBase64Into(held, codes.length, out);
      expect(decoded).toBe(expected.ok);
      if (expected.ok) expect(out.subarray(0, length)).toEqual(expected.value);
    }
  });

  it("a body of several MiB decodes, at once and in slices, to the bytes that were encoded", async () => {
    const bytes = bytesOf(6 * 1024 * 1024 + 2);
    const text = encodeBase64(bytes);
    let handBacks = 0;
    const counting: Yield = (run) => {
      handBacks++;
      setTimeout(run, 0);
    };
    const whole = decodeBase64(text);
    const sliced = await decodeBase64Sliced(text, counting, 1 << 20);
    expect(whole.ok && Buffer.from(whole.value).equals(Buffer.from(bytes))).toBe(true);
    expect(sliced.ok && Buffer.from(sliced.value).equals(Buffer.from(bytes))).toBe(true);
    expect(handBacks).toBe(7);
    // several MiB through the plain decoder and the sliced one take a while on a loaded machine
  }, 30_000);

  it("the sliced decoder refuses a bad character in any slice, and bad padding", async () => {
    const text = encodeBase64(bytesOf(3000));
    const at = (i: number, c: string) => text.slice(0, i) + c + text.slice(i + 1);
    const now: Yield = (run) => run();
    for (const bad of [at(5, "*"), at(2500, "-"), at(text.length - 1, "\u00ff"), text.slice(1)]) {
      expect((await decodeBase64Sliced(bad, now, 400)).ok).toBe(false);
    }
  });
});
