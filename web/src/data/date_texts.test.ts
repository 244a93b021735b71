import { describe, expect, it } from "vitest";
import { dateFormat, dayKeyText, getTimeStringAutoShort2 } from "./date_texts";

const at = (y: number, mo: number, d: number, h = 0, mi = 0, s = 0) =>
  new Date(y, mo - 1, d, h, mi, s).getTime();

describe("dayKeyText", () => {
  it.each([
    [20240307, "03月07日"],
    [20241231, "12月31日"],
  ])("%i reads %s", (key, text) => expect(dayKeyText(key)).toBe(text));
});

describe("dateFormat", () => {
  const d = new Date(2024, 2, 7, 9, 5, 4, 12);
  it.each([
    ["yyyy-MM-dd", "2024-03-07"],
    ["yy/M/d", "24/3/7"],
    ["yyyy/M/d", "2024/3/7"],
    ["hh:mm:ss", "09:05:04"],
    ["h:m:s", "9:5:4"],
    ["q", "1"],
    ["S", "12"],
    ["MM MM", "03 MM"],
  ])("%s gives %s", (pattern, text) => expect(dateFormat(d, pattern)).toBe(text));
});

describe("getTimeStringAutoShort2", () => {
  const now = at(2024, 3, 14, 12, 0, 0); // a Thursday
  it.each([
    [now - 59_000, false, "刚刚"],
    [now - 61_000, false, "11:58"],
    [now - 61_000, true, "11:58"],
    [at(2024, 3, 13, 8, 30), false, "昨天"],
    [at(2024, 3, 13, 8, 30), true, "昨天 08:30"],
    [at(2024, 3, 12, 23, 59), true, "前天 23:59"],
    [at(2024, 3, 10, 10, 0), false, "星期日"],
    [at(2024, 3, 8, 12, 0), true, "星期五 12:00"],
    [at(2024, 3, 7, 11, 0), false, "2024/3/7"],
    [at(2023, 12, 31, 10, 0), true, "2023/12/31 10:00"],
  ])("%i (with time %s) reads %s", (ms, withTime, text) => {
    expect(getTimeStringAutoShort2(ms, withTime, now)).toBe(text);
  });

  it("on 1 January a message of 31 December reads as a full date", () => {
    expect(getTimeStringAutoShort2(at(2023, 12, 31, 22, 0), false, at(2024, 1, 1, 8, 0))).toBe(
      "2023/12/31",
    );
  });
});
