// Rebuilds the two character tables that the front end indexes names with:
//
//   web/src/lib/pinyin/pinyin_table.json      syllable → the GB 2312 characters read so
//   web/src/lib/pinyin/simplified_traditional.json   two strings, one pair per position
//
// Run it once after changing the rules below or the dictionary packages' versions:
//   npm --prefix web/scripts/pinyin-tables ci && npm --prefix web/scripts/pinyin-tables run gen
// The page loads the generated files; it never loads these packages.

import { writeFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import simplifiedToTraditional from "opencc-js/dict/STCharacters";
import traditionalToSimplified from "opencc-js/dict/TSCharacters";
import { pinyin } from "pinyin-pro";

const out = join(dirname(fileURLToPath(import.meta.url)), "../../src/lib/pinyin");

/** The 6,763 Chinese characters of GB 2312 (rows 16 to 87), in code order. */
function gb2312Hanzi() {
  const decoder = new TextDecoder("gb2312", { fatal: true });
  const chars = [];
  for (let hi = 0xb0; hi <= 0xf7; hi++) {
    for (let lo = 0xa1; lo <= 0xfe; lo++) {
      if (hi === 0xd7 && lo >= 0xfa) continue; // the five empty cells at the end of row 55
      chars.push(decoder.decode(new Uint8Array([hi, lo])));
    }
  }
  return chars;
}

/** The toneless syllable of a character's most common reading ("lv" for lǚ). */
function syllableOf(char) {
  const reading = pinyin(char, { toneType: "none", v: true });
  // 嗯 is the dictionary's only syllabic nasal; name indexes file it under "en".
  return reading === "ng" ? "en" : reading;
}

function pinyinTable(chars) {
  const bySyllable = new Map();
  for (const char of chars) {
    const syllable = syllableOf(char);
    if (!/^[a-z]+$/.test(syllable)) throw new Error(`no reading for ${char}: ${syllable}`);
    bySyllable.set(syllable, (bySyllable.get(syllable) ?? "") + char);
  }
  const sorted = [...bySyllable.keys()].sort();
  return Object.fromEntries(sorted.map((s) => [s, bySyllable.get(s)]));
}

function pairsOf(dictionary) {
  return dictionary.split("|").map((entry) => {
    const [from, to] = entry.split(" ");
    return [from, [...to][0]];
  });
}

/**
 * Each traditional character whose simplified form is a GB 2312 character, paired with it.
 * Traditional forms that are themselves GB 2312 characters (乾, 著, 徵 …) stay out: they are
 * valid simplified text and must never change. Both sides are single UTF-16 units, so one
 * position of each string holds one pair.
 */
function simplifiedTraditional(gb) {
  const pairs = new Map();
  const add = (traditional, simplified) => {
    if (traditional === simplified || gb.has(traditional) || !gb.has(simplified)) return;
    if (traditional.length !== 1 || simplified.length !== 1) return;
    if (!pairs.has(traditional)) pairs.set(traditional, simplified);
  };
  for (const [simplified, traditional] of pairsOf(simplifiedToTraditional)) {
    add(traditional, simplified);
  }
  for (const [traditional, simplified] of pairsOf(traditionalToSimplified)) {
    add(traditional, simplified);
  }
  const ordered = [...pairs.entries()].sort((a, b) => a[1].localeCompare(b[1], "zh-Hans-CN"));
  return {
    simplified: ordered.map(([, s]) => s).join(""),
    traditional: ordered.map(([t]) => t).join(""),
  };
}

const chars = gb2312Hanzi();
const table = pinyinTable(chars);
const pairs = simplifiedTraditional(new Set(chars));
writeFileSync(join(out, "pinyin_table.json"), JSON.stringify(table, null, 2) + "\n");
writeFileSync(join(out, "simplified_traditional.json"), JSON.stringify(pairs, null, 2) + "\n");
console.log(
  `${Object.keys(table).length} syllables, ${chars.length} characters, ${pairs.simplified.length} pairs`,
);
