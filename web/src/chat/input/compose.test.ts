import { describe, expect, it } from "vitest";
import {
  MAX_INPUT_LENGTH,
  formatMentionText,
  mentionForSend,
  parseMentionRecord,
  sameMembers,
  submitInput,
  type MentionEntry,
} from "./compose";
import { takeScreenClip } from "./screen_clip";

const cache = (entries: [string, string][]) =>
  new Map<string, MentionEntry>(entries.map(([name, uid]) => [name, { uid, name }]));

describe("the text a send hands over", () => {
  it.each([
    ["exactly 1,000 characters is sent", "a".repeat(MAX_INPUT_LENGTH), "send"],
    ["1,001 characters is refused", "a".repeat(MAX_INPUT_LENGTH + 1), "tooLong"],
    ["mention markup counts toward the limit", "@[Ann] " + "a".repeat(994), "tooLong"],
    ["blanks only are not sent", "  \n\t ", "blank"],
  ])("%s", (_case, raw, kind) => {
    expect(submitInput(raw, new Map()).kind).toBe(kind);
  });

  it("chosen mentions become @name and give their uids in order, twice when mentioned twice", () => {
    const raw = "hi @[Ann] and @[Bob] again @[Ann] ok";
    const result = submitInput(
      raw,
      cache([
        ["Ann", "u1"],
        ["Bob", "u2"],
      ]),
    );
    expect(result).toEqual({
      kind: "send",
      text: "hi @Ann and @Bob again @Ann ok",
      mention: { all: false, uids: ["u1", "u2", "u1"] },
    });
  });

  it("所有人 sets all and drops the uid list", () => {
    const record = parseMentionRecord(
      "@[所有人] @[Ann] hello",
      cache([
        ["所有人", "-1"],
        ["Ann", "u1"],
      ]),
    );
    expect(record).toEqual({ all: true });
    expect(mentionForSend(record)).toEqual({ all: true, uids: [] });
  });

  it("a name typed by hand is plain text; no chosen mention at all gives no record", () => {
    expect(parseMentionRecord("@Bob hi", cache([["Ann", "u1"]]))).toEqual({ all: false, uids: [] });
    expect(parseMentionRecord("@Bob hi", new Map())).toEqual({ all: false });
    expect(mentionForSend({ all: false })).toBeUndefined();
    expect(mentionForSend({ all: false, uids: [] })).toEqual({ all: false, uids: [] });
  });

  it("a chosen name with a blank in it is formatted and found whole", () => {
    const result = submitInput("@[Alice 爱丽丝] 看一下", cache([["Alice 爱丽丝", "u_alice"]]));
    expect(result).toEqual({
      kind: "send",
      text: "@Alice 爱丽丝 看一下",
      mention: { all: false, uids: ["u_alice"] },
    });
    expect(formatMentionText("@[x]y and @Bob ")).toBe("@[x]y and @Bob ");
  });

  it("a line break between two chosen mentions keeps both", () => {
    const result = submitInput(
      "@[Ann] \n@[Bob] ",
      cache([
        ["Ann", "u1"],
        ["Bob", "u2"],
      ]),
    );
    expect(result.kind === "send" && result.mention).toEqual({ all: false, uids: ["u1", "u2"] });
  });
});

describe("screen clip", () => {
  it.each([
    ["resolves", () => Promise.resolve(null), undefined],
    ["rejects with a text", () => Promise.reject("no tool"), "截图功能暂不可用: no tool"],
    ["rejects with nothing", () => Promise.reject(undefined), "截图功能暂不可用: 未知错误"],
  ])("%s", async (_case, invoke, shown) => {
    expect(await takeScreenClip(invoke)).toBe(shown);
  });
});

describe("member lists the suggestion list shows alike", () => {
  const ann = { uid: "u1", name: "Ann" };
  it.each([
    ["the same people in a new list", [ann], [{ ...ann }], true],
    ["a renamed member", [ann], [{ uid: "u1", name: "Anne" }], false],
    ["another avatar", [ann], [{ ...ann, avatar: "a.png" }], false],
    ["one member more", [ann], [ann, { uid: "u2", name: "Bob" }], false],
    ["another order", [ann, { uid: "u2", name: "Bob" }], [{ uid: "u2", name: "Bob" }, ann], false],
  ])("%s", (_case, a, b, same) => {
    expect(sameMembers(a, b)).toBe(same);
  });
});
