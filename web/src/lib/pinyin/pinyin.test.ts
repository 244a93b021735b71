import { getPinyin, indexLetter, toSimplized } from "./pinyin";
import pinyinTable from "./pinyin_table.json";
import simplifiedTraditional from "./simplified_traditional.json";

function gb2312Hanzi(): string[] {
  const decoder = new TextDecoder("gb2312", { fatal: true });
  const chars: string[] = [];
  for (let hi = 0xb0; hi <= 0xf7; hi++) {
    for (let lo = 0xa1; lo <= 0xfe; lo++) {
      if (hi === 0xd7 && lo >= 0xfa) continue;
      chars.push(decoder.decode(new Uint8Array([hi, lo])));
    }
  }
  return chars;
}

describe("the generated tables", () => {
  it("file the 6,763 characters of GB 2312 under 401 syllables, each character once", () => {
    const table = pinyinTable as Record<string, string>;
    expect(Object.keys(table)).toHaveLength(401);
    for (const syllable of Object.keys(table)) expect(syllable).toMatch(/^[a-z]+$/);
    const seen = new Map<string, number>();
    for (const chars of Object.values(table)) {
      for (const c of chars) seen.set(c, (seen.get(c) ?? 0) + 1);
    }
    const gb = gb2312Hanzi();
    expect(gb).toHaveLength(6763);
    expect(seen.size).toBe(6763);
    for (const c of gb) expect(seen.get(c), c).toBe(1);
  });

  it("pair simplified and traditional characters one per position", () => {
    const { simplified, traditional } = simplifiedTraditional;
    expect(simplified.length).toBe(traditional.length);
    expect([...simplified]).toHaveLength(simplified.length);
    expect([...traditional]).toHaveLength(traditional.length);
    expect(new Set(traditional).size).toBe(traditional.length);
    const gb = new Set(gb2312Hanzi());
    for (const c of simplified) expect(gb.has(c), c).toBe(true);
    for (const c of traditional) expect(gb.has(c), c).toBe(false);
    const at = traditional.indexOf("張");
    expect(simplified.charAt(at)).toBe("张");
  });
});

describe("getPinyin", () => {
  it.each([
    ["张三", "ZhangSan"],
    ["Amy Lee", "Amy-Lee"],
    ["a  b", "a-b"],
    ["李-  四", "Li-Si"],
    ["★张", "Zhang"],
    ["绿", "Lv"],
    ["嗯", "En"],
    ["😀x", "x"],
    ["", ""],
  ])("%s → %s", (text, expected) => {
    expect(getPinyin(text)).toBe(expected);
  });
});

describe("toSimplized", () => {
  it.each([
    ["張三豐", "张三丰"],
    ["乾坤", "乾坤"],
    ["abc 髮", "abc 发"],
  ])("%s → %s", (text, expected) => {
    expect(toSimplized(text)).toBe(expected);
  });
});

describe("indexLetter", () => {
  it.each([
    ["张三", "Z"],
    ["Amy", "A"],
    ["amy", "A"],
    ["123", "#"],
    ["★", "#"],
    ["★张三", "Z"],
    ["張三", "Z"],
    ["", "#"],
    ["-阿", "#"],
    ["😀", "#"],
  ])("%s → %s", (name, letter) => {
    expect(indexLetter(name)).toBe(letter);
  });
});
