// The date texts of the chat screens: the day pill of the message list, a pattern formatter and
// the relative time of a moment ("刚刚", "昨天", weekdays, full dates).

const WEEKDAYS = ["星期日", "星期一", "星期二", "星期三", "星期四", "星期五", "星期六"];
const MINUTE_MS = 60_000;
const WEEK_MS = 168 * 60 * MINUTE_MS;

function two(n: number): string {
  return n < 10 ? `0${n}` : String(n);
}

/** The day pill's text of a day key (year × 10,000 + month × 100 + day): "03月07日". */
export function dayKeyText(dayKey: number): string {
  const month = Math.floor(dayKey / 100) % 100;
  const day = dayKey % 100;
  return `${two(month)}月${two(day)}日`;
}

/**
 * Replaces the first occurrence of each token of `pattern`: y+ year (as many trailing digits as
 * letters), M+ month, d+ day, h+ hour (24-hour), m+ minute, s+ second, q+ quarter, S
 * milliseconds. One letter gives the number unpadded, more give it padded to two digits.
 */
export function dateFormat(date: Date, pattern: string): string {
  let out = pattern.replace(/y+/, (m) => String(date.getFullYear()).slice(-m.length));
  const fields: [RegExp, number][] = [
    [/M+/, date.getMonth() + 1],
    [/d+/, date.getDate()],
    [/h+/, date.getHours()],
    [/m+/, date.getMinutes()],
    [/s+/, date.getSeconds()],
    [/q+/, Math.floor(date.getMonth() / 3) + 1],
  ];
  for (const [token, value] of fields) {
    out = out.replace(token, (m) => (m.length === 1 ? String(value) : two(value)));
  }
  return out.replace(/S/, String(date.getMilliseconds()));
}

function sameMonthDay(a: Date, b: Date): boolean {
  return a.getMonth() === b.getMonth() && a.getDate() === b.getDate();
}

function daysBefore(now: Date, days: number): Date {
  return new Date(now.getFullYear(), now.getMonth(), now.getDate() - days);
}

/** The relative time of a moment in milliseconds; `withTime` adds " hh:mm" to day texts. */
export function getTimeStringAutoShort2(ms: number, withTime: boolean, nowMs = Date.now()): string {
  const t = new Date(ms);
  const now = new Date(nowMs);
  const suffix = withTime ? ` ${dateFormat(t, "hh:mm")}` : "";
  if (t.getFullYear() !== now.getFullYear()) return dateFormat(t, "yyyy/M/d") + suffix;
  if (sameMonthDay(t, now)) return nowMs - ms < MINUTE_MS ? "刚刚" : dateFormat(t, "hh:mm");
  if (sameMonthDay(t, daysBefore(now, 1))) return "昨天" + suffix;
  if (sameMonthDay(t, daysBefore(now, 2))) return "前天" + suffix;
  if (nowMs - ms <= WEEK_MS) return (WEEKDAYS[t.getDay()] ?? "") + suffix;
  return dateFormat(t, "yyyy/M/d") + suffix;
}
