import { describe, expect, it } from "vitest";
import { nestsDeeperThan, objectMembers } from "./json_scan";

describe("objectMembers", () => {
  const members = (text: string) =>
    objectMembers(text)?.map((m) => [m.key, text.slice(m.start, m.end)]);

  it.each([
    ["{}", []],
    [" { } ", []],
    [
      '{"a":1,"b":"x,}]","c":{"d":[1,{"e":"}"}]},"f":true}',
      [
        ["a", '"a":1'],
        ["b", '"b":"x,}]"'],
        ["c", '"c":{"d":[1,{"e":"}"}]}'],
        ["f", '"f":true'],
      ],
    ],
    [
      ' {\n "a" : -1.5e3 ,\t"b\\"q" :null }\n',
      [
        ["a", '"a" : -1.5e3'],
        ['b"q', '"b\\"q" :null'],
      ],
    ],
    // a key written with an escape is the key it spells
    ['{"\\u005frevoke":true}', [["_revoke", '"\\u005frevoke":true']]],
  ])("%s", (text, expected) => {
    expect(members(text)).toEqual(expected);
  });

  it.each(["[1]", '"{}"', "", "{", '{"a":1', '{"a":1}x', '{"a"}', '{"a":}', "{a:1}", '{"a":1,}'])(
    "%s is not one object",
    (text) => {
      expect(objectMembers(text)).toBeUndefined();
    },
  );

  it("walks an object nested 100,000 levels deep without recursion", () => {
    const depth = 100_000;
    const text = `{"k":${'{"a":'.repeat(depth)}1${"}".repeat(depth)},"z":2}`;
    expect(members(text)?.map(([key]) => key)).toEqual(["k", "z"]);
    expect(nestsDeeperThan(text, depth)).toBe(true);
    expect(nestsDeeperThan(text, depth + 1)).toBe(false);
  });
});
