// The contacts index with 5,000 contacts whose names mix Chinese, Latin letters and symbols:
//  - loading the pinyin tables (once per page);
//  - building the index of every contact (target < 50 ms);
//  - re-filtering on a keystroke, the index rebuilt for the matches (target < 16 ms);
// each beside the floor of grouping the same names by their first character alone.
// Run: bench/contacts/run

import { performance } from "node:perf_hooks";
import type { Contact } from "../../web/src/core/data_source";
import {
  contactDisplayName,
  contactsIndex,
} from "../../web/src/contacts/contacts_index";
import { indexLetter } from "../../web/src/lib/pinyin/pinyin";

const N = 5000;
const surnames = "王李张刘陈杨黄赵吴周徐孙马朱胡郭何高林罗郑梁谢宋唐許馮鄭";
const given = "伟芳娜敏静丽强磊军洋勇艳杰涛明超秀霞平刚桂";
const latin = ["Amy", "bob", "Carl", "Dana", "eve", "Fox", "Gil", "zed"];
const symbols = ["★", "123", "-", "😀", "（", "_"];

let seed = 7;
const next = (n: number) => {
  seed = (seed * 1103515245 + 12345) % 2147483648;
  return seed % n;
};
const pick = (s: string | string[]) =>
  (typeof s === "string" ? [...s][next([...s].length)] : s[next(s.length)]) ??
  "";

function makeContacts(): Contact[] {
  const out: Contact[] = [];
  for (let i = 0; i < N; i++) {
    const kind = next(10);
    let name: string;
    if (kind < 6)
      name = pick(surnames) + pick(given) + (next(2) ? pick(given) : "");
    else if (kind < 8) name = pick(latin) + " " + pick(surnames);
    else name = pick(symbols) + pick(surnames) + pick(given);
    out.push({
      uid: `u${i}`,
      name,
      remark: next(5) === 0 ? "老" + pick(surnames) : "",
      follow: 1,
      status: 1,
      version: String(i),
    });
  }
  return out;
}

const median = (xs: number[]) =>
  [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)] ?? 0;
function time(runs: number, fn: () => void): number {
  const xs: number[] = [];
  for (let i = 0; i < runs; i++) {
    const t = performance.now();
    fn();
    xs.push(performance.now() - t);
  }
  return median(xs);
}

function floorIndex(contacts: Contact[], keyword: string) {
  const groups = new Map<string, Contact[]>();
  for (const c of contacts) {
    if (keyword && !(c.remark.includes(keyword) || c.name.includes(keyword)))
      continue;
    const letter = contactDisplayName(c).charAt(0).toUpperCase();
    const list = groups.get(letter);
    if (list) list.push(c);
    else groups.set(letter, [c]);
  }
  return [...groups.keys()].sort((a, b) => a.localeCompare(b));
}

const contacts = makeContacts();
const load = performance.now();
indexLetter("张");
const loadMs = performance.now() - load;

const build = time(21, () => contactsIndex(contacts, ""));
const keystroke = time(21, () => contactsIndex(contacts, "王"));
const buildFloor = time(21, () => floorIndex(contacts, ""));
const keystrokeFloor = time(21, () => floorIndex(contacts, "王"));
const groups = contactsIndex(contacts, "");

const row = (label: string, ms: number, floor: number, target: number) =>
  console.log(
    `${label.padEnd(28)} ${ms.toFixed(2).padStart(8)} ms  floor ${floor.toFixed(2).padStart(6)} ms  ` +
      `×${(ms / Math.max(floor, 0.001)).toFixed(1).padStart(5)}  target < ${target} ms  ${ms < target ? "ok" : "MISSED"}`,
  );
console.log(`${N} contacts, ${groups.length} index groups`);
console.log(
  `tables loaded once            ${loadMs.toFixed(2).padStart(8)} ms`,
);
row("index of every contact", build, buildFloor, 50);
row("re-filter on a keystroke", keystroke, keystrokeFloor, 16);
