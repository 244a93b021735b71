// Masking stays linear in the text length with a large word list: the 10,000-word filter over a
// text ten times longer should take about ten times as long. Run: npx vitest bench src/chat/words
import { bench, describe } from "vitest";
import { WordFilter } from "./word_filter";

const filter = new WordFilter();
for (let i = 0; i < 10_000; i++) filter.add(`词${i.toString(36)}语`);

function textOf(length: number): string {
  const parts: string[] = [];
  for (let i = 0; parts.join("").length < length; i++) parts.push(`词${i.toString(36)}的 text, `);
  return parts.join("").slice(0, length);
}

const short = textOf(1_000);
const long = textOf(10_000);

describe("10,000 words", () => {
  bench("1,000 characters", () => {
    filter.mask(short);
  });
  bench("10,000 characters", () => {
    filter.mask(long);
  });
});
