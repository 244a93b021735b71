import { describe, expect, it } from "vitest";
import { WordFilter } from "./word_filter";

function filterOf(...words: string[]): WordFilter {
  const f = new WordFilter();
  for (const w of words) f.add(w);
  return f;
}

describe("WordFilter", () => {
  it.each([
    // words, text, masked
    [["ab"], "xaby", "x**y"],
    [["ab"], "AB", "**"],
    [["ab"], "a b", "* *"],
    [["ab"], "a,b", "a,b"],
    [["ab"], "a\tb\nab", "*\t*\n**"],
    [["ab", "abcd"], "abcde", "****e"],
    [["abcd", "bc"], "abce", "a**e"],
    [["abc"], "ab.", "ab."],
    [["ab"], "ab", "**"],
    [["ab"], "abxab", "**x**"],
    [["a!b"], "ab", "**"],
    [["ab"], "a【】b", "*【】*"],
    [["ab"], "a/b", "a/b"],
    [["ab"], "a[b", "a[b"],
    [["ab"], "aαb", "*α*"],
    [["禁词"], "这是禁 词吗", "这是* *吗"],
    [["😀x"], "a😀x", "a***"],
    [["!!!"], "!!!", "!!!"],
    [[], "abc", "abc"],
  ])("words %j mask %j as %j", (words, text, masked) => {
    const out = filterOf(...words).mask(text);
    expect(out).toBe(masked);
    expect(out.length).toBe(text.length);
  });

  it("matches a word ending the text and one followed by more text alike", () => {
    const f = filterOf("bad");
    expect(f.mask("so bad")).toBe("so ***");
    expect(f.mask("bad one")).toBe("*** one");
  });

  it("adding a word twice changes nothing", () => {
    const f = filterOf("ab", "ab", "AB");
    expect(f.mask("xab")).toBe("x**");
  });
});
