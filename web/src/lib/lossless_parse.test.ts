import { isInteger, isSafeNumber, parse } from "lossless-json";
import { describe, expect, it } from "vitest";
import { parseLossless } from "./lossless_parse";

// what lossless-json gives with the number rule the reader follows, as the page read it before
function reference(text: string): unknown {
  return parse(text, null, (n) => (isInteger(n) && !isSafeNumber(n) ? BigInt(n) : Number(n)));
}

/** The value, or the error's text, of reading `text`. */
function outcome(read: (text: string) => unknown, text: string) {
  try {
    return { value: read(text) };
  } catch (error) {
    return { error: String(error) };
  }
}

function expectSame(text: string): void {
  const ours = outcome(parseLossless, text);
  expect(ours).toEqual(outcome(reference, text));
  if ("value" in ours && ours.value && typeof ours.value === "object") {
    expect(Object.keys(ours.value)).toEqual(Object.keys(reference(text) as object));
  }
}

/** A small random generator, so that a failure can be run again. */
function random(seed: number): () => number {
  let state = seed;
  return () => {
    state = (state * 1_103_515_245 + 12_345) % 2 ** 31;
    return state / 2 ** 31;
  };
}

const NUMBERS = [
  "0",
  "-0",
  "7",
  "-12",
  "123456789012345",
  "1234567890123456",
  "9007199254740991",
  "9007199254740992",
  "-9007199254740993",
  "18446744073709551615",
  "1.5",
  "-0.25",
  "1e3",
  "2E-7",
  "1.0e+21",
  "9007199254740993.0",
  "12345678901234567890.5",
  "1e400",
  "0.1000000000000000055511",
];
const STRINGS = [
  '""',
  '"plain"',
  '"长文本 😀"',
  '"\\"quoted\\""',
  '"a\\\\b"',
  '"\\/"',
  '"\\b\\f\\n\\r\\t"',
  '"\\u0041\\u00e9\\ud83d\\ude00"',
  '"\\ud83d"',
  '"12345678901234567890"',
  '"\\u0000"',
];

function value(next: () => number, depth: number): string {
  const pick = <T>(list: T[]) => list[Math.floor(next() * list.length)] as T;
  const space = () => pick(["", "", " ", "\n\t", "\r\n  "]);
  const kind = depth > 3 ? Math.floor(next() * 3) : Math.floor(next() * 5);
  if (kind === 0) return pick(NUMBERS);
  if (kind === 1) return pick(STRINGS);
  if (kind === 2) return pick(["true", "false", "null"]);
  const count = Math.floor(next() * 4);
  const items: string[] = [];
  for (let i = 0; i < count; i++) {
    const item = value(next, depth + 1);
    items.push(
      kind === 3 ? space() + item + space() : `${space()}"k${i}"${space()}:${space()}${item}`,
    );
  }
  return kind === 3 ? `[${items.join(",")}]` : `{${items.join(",")}${space()}}`;
}

describe("parseLossless", () => {
  it.each([...NUMBERS, ...STRINGS])("reads %s as lossless-json does", (text) => {
    expectSame(text);
    expectSame(`{"a":[${text}, ${text}],"b":{"c":${text}}}`);
  });

  it.each([
    ['{"a":1,"a":1}', "a key twice with one value"],
    ['{"a":1,"a":2}', "a key twice with two values"],
    ['{"__proto__":{"x":9007199254740993}}', "a __proto__ key"],
    ['{"1":1,"b":2,"0":3}', "keys that are indices"],
    ["[" + "[".repeat(600) + "]".repeat(600) + "]", "deep nesting"],
    [" \n 9007199254740993 \t", "space around the value"],
  ])("reads %s (%s) as lossless-json does", (text) => {
    expectSame(text);
  });

  it.each([
    "",
    " ",
    "{",
    "}",
    "[1,]",
    '{"a":1,}',
    '{"a" 1}',
    '{"a":}',
    "{a:1}",
    "01",
    "-",
    "1.",
    "1e",
    "1e+",
    ".5",
    "+1",
    "tru",
    "nul",
    "true false",
    '"open',
    '"a\\x"',
    '"\\u12"',
    '"\u0001"',
    "[1 2]",
    '{"a":1 "b":2}',
    "12345678901234567890 x",
    "[9007199254740993}",
  ])("fails on %j where lossless-json fails, with its text", (text) => {
    expectSame(text);
    expect(() => parseLossless(text)).toThrow();
  });

  // a merged forward of merged forwards, or a quote of quotes, each record with a 64-bit id
  const ID = "1234567890123456789";
  const deepText = (levels: number, kind: "merge" | "reply") => {
    const [open, close] =
      kind === "merge"
        ? [`{"type":11,"msgs":[{"message_id":${ID},"payload":`, "}]}"]
        : [`{"type":1,"reply":{"message_id":${ID},"payload":`, "}}"];
    return open.repeat(levels) + '{"type":1,"content":"innermost"}' + close.repeat(levels);
  };
  /** The record one level down: its id and the object it carries. */
  type Forwarded = { message_id: unknown; payload: unknown };
  const inner = (value: unknown, kind: "merge" | "reply"): Forwarded | undefined =>
    kind === "merge"
      ? (value as { msgs?: Forwarded[] }).msgs?.[0]
      : (value as { reply?: Forwarded }).reply;

  it.each([
    ["merge", 30_000],
    ["reply", 30_000],
    ["merge", 100_000],
  ] as const)(
    "reads a %s %i levels deep, its 64-bit ids exact where anything reads them",
    (kind, levels) => {
      let value = parseLossless(deepText(levels, kind));
      for (let level = 0; level < levels; level++) {
        const record = inner(value, kind);
        if (!record) throw new Error(`nothing at level ${level}`);
        // the ids nearer the top than any content is ever decoded keep every digit
        if (level < 100) expect(record.message_id).toBe(BigInt(ID));
        value = record.payload;
      }
      expect(value).toEqual({ type: 1, content: "innermost" });
    },
  );

  it.each([
    ["unclosed", "[".repeat(30_000)],
    ["mismatched deep down", "[".repeat(30_000) + "}" + "]".repeat(29_999)],
    [
      "a repeated key at the top",
      '{"a":1,"a":2,"b":' + "[".repeat(30_000) + "]".repeat(30_000) + "}",
    ],
    ["a fault deep down", deepText(30_000, "merge").replace('"innermost"}', '"innermost",}')],
  ])("fails on deep text %s with an error of its own, not the stack's", (_name, text) => {
    expect(() => parseLossless(text)).toThrow(SyntaxError);
  });

  it("agrees with lossless-json on random documents, whole and cut short", () => {
    const next = random(7);
    for (let round = 0; round < 3000; round++) {
      const text = value(next, 0);
      expectSame(text);
      expectSame(text.slice(0, Math.floor(next() * text.length)));
    }
  });
});
