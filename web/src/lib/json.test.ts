import { describe, expect, it } from "vitest";
import { parseJSON, plainJSON, stringifyJSON, stringifyPlainJSON } from "./json";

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

describe("plain values", () => {
  it.each<[string, unknown, string]>([
    ["texts, numbers and nothing", { a: "x", b: [1, NaN, undefined, null, true] }, "plain"],
    ["a bigint deep inside", { a: [{ b: 1n }] }, "bigint"],
    ["an object of no prototype", Object.create(null), "plain"],
    ["a date", { at: new Date(0) }, "other"],
    ["a function", { f: () => 1 }, "other"],
    ["a symbol", [Symbol("s")], "other"],
    ["a class instance", { m: new Map() }, "other"],
    ["a __proto__ key", JSON.parse('{"__proto__":1}'), "other"],
  ])("%s", (_name, value, kind) => {
    expect(plainJSON(value)).toBe(kind);
  });

  it.each<[string, unknown]>([
    ["no bigint", { a: "x", b: [1, 2.5, null, undefined], c: undefined, d: -0, e: NaN }],
    ["bigints anywhere", { id: 2n ** 64n - 1n, n: -5n, list: [1n, [2n]], deep: { x: { y: 0n } } }],
    ["a bigint at the top", 9_007_199_254_740_993n],
    ["a text like a marked bigint", { id: 1n, t: "\u00001\u0000" }],
    ["a key holding the mark", { id: 1n, ["k\u0000"]: 2 }],
    ["texts that JSON escapes", { id: 1n, t: '"\\\n\u0001é😀' }],
  ])("%s is written as stringifyJSON writes it", (_name, value) => {
    const kind = plainJSON(value);
    expect(kind).not.toBe("other");
    expect(stringifyPlainJSON(value, kind as "plain" | "bigint")).toBe(stringifyJSON(value));
  });
});
