// Pinyin initials of names and the simplification of traditional characters, over the
// generated tables beside this file (web/scripts/pinyin-tables rebuilds them).

import pinyinTable from "./pinyin_table.json";
import simplifiedTraditional from "./simplified_traditional.json";

let syllables: Map<string, string> | undefined;
let simplified: Map<string, string> | undefined;

/** Character → its syllable with the first letter upper-cased; the first syllable wins. */
function syllableMap(): Map<string, string> {
  if (syllables) return syllables;
  const map = new Map<string, string>();
  for (const [syllable, chars] of Object.entries(pinyinTable as Record<string, string>)) {
    const shown = syllable.charAt(0).toUpperCase() + syllable.slice(1);
    for (const char of chars) if (!map.has(char)) map.set(char, shown);
  }
  syllables = map;
  return map;
}

function simplifiedMap(): Map<string, string> {
  if (simplified) return simplified;
  const map = new Map<string, string>();
  const s = simplifiedTraditional.simplified;
  const t = simplifiedTraditional.traditional;
  for (let i = 0; i < t.length; i++) {
    const traditional = t.charAt(i);
    if (!map.has(traditional)) map.set(traditional, s.charAt(i));
  }
  simplified = map;
  return map;
}

function kept(char: string): boolean {
  return /^[A-Za-z0-9\- ]$/.test(char);
}

/**
 * Each ASCII letter, digit, "-" and blank is kept; any other character becomes its capitalised
 * syllable, or is dropped when the table has no reading for it. Blanks become "-", runs of "-"
 * one.
 */
export function getPinyin(text: string): string {
  const map = syllableMap();
  let out = "";
  for (const char of text) {
    if (kept(char)) out += char;
    else out += map.get(char) ?? "";
  }
  return out.replace(/ /g, "-").replace(/-{2,}/g, "-");
}

/** Replaces every traditional character of the table by its simplified form. */
export function toSimplized(text: string): string {
  const map = simplifiedMap();
  let out = "";
  for (const char of text) {
    const code = char.codePointAt(0) ?? 0;
    out += code > 10000 ? (map.get(char) ?? char) : char;
  }
  return out;
}

/** "A" to "Z" by the name's first pinyin letter, else "#". */
export function indexLetter(name: string): string {
  const first = getPinyin(toSimplized(name)).charAt(0).toUpperCase();
  return first >= "A" && first <= "Z" && first.length === 1 ? first : "#";
}
