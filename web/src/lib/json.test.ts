import { describe, expect, it } from "vitest";
import { parseJSON, stringifyJSON } from "./json";

describe("parseJSON", () => {
  it.each([
    ['{"a":1,"b":"x"}', { a: 1, b: "x" }],
    ["123456789012345", 123_456_789_012_345],
    ["9007199254740991", Number.MAX_SAFE_INTEGER],
    ["9007199254740993", 9_007_199_254_740_993n],
    ['{"id":-18446744073709551615}', { id: -18_446_744_073_709_551_615n }],
    ['{"id":1.00000000000000001}', { id: 1 }],
    ['{"t":"1234567890123456789","n":7}', { t: "1234567890123456789", n: 7 }],
    ["[1e400, 2.5, -0]", [Infinity, 2.5, -0]],
  ])("reads %s without losing an integer's digits", (text, value) => {
    expect(parseJSON(text)).toEqual({ ok: true, value });
  });

  it.each(["", "{", '{"a":01}', '"\u0001"', "[1,]", "12345678901234567890 x"])(
    "fails on %j",
    (text) => {
      expect(parseJSON(text).ok).toBe(false);
    },
  );

  it("keeps a __proto__ key as an own property", () => {
    const parsed = parseJSON('{"__proto__":{"x":1}}');
    expect(parsed.ok && Object.keys(parsed.value as object)).toEqual(["__proto__"]);
  });
});

describe("stringifyJSON", () => {
  it.each([
    [{ a: 1, b: [undefined, "x"], c: undefined }, '{"a":1,"b":[null,"x"]}'],
    [{ id: 9_007_199_254_740_993n, n: [1n] }, '{"id":9007199254740993,"n":[1]}'],
    [undefined, "null"],
    [NaN, "null"],
  ])("writes %o as %s", (value, text) => {
    expect(stringifyJSON(value)).toBe(text);
  });

  it("reads back what it wrote", () => {
    const value = { id: 18_446_744_073_709_551_615n, text: "你好", list: [1, 2.5, null] };
    expect(parseJSON(stringifyJSON(value))).toEqual({ ok: true, value });
  });
});
