// Readers of content JSON fields that tolerate absent or mistyped values.

import { idText } from "../../lib/json";

export type JSONObject = Record<string, unknown>;

export function str(obj: JSONObject, key: string, fallback = ""): string {
  const v = obj[key];
  return typeof v === "string" ? v : fallback;
}

export function num(obj: JSONObject, key: string, fallback = 0): number {
  const v = obj[key];
  if (typeof v === "number") return v;
  if (typeof v === "bigint") return Number(v);
  return fallback;
}

export function has(obj: JSONObject, key: string): boolean {
  return obj[key] !== undefined && obj[key] !== null;
}

/** An id as decimal text, whether it came as a number, a 64-bit integer or a text. */
export function id(obj: JSONObject, key: string): string {
  return idText(obj[key]);
}

/** An id for writing: a JSON number when it is a decimal integer (exact past 2^53), else text. */
export function idValue(text: string): number | bigint | string {
  if (!/^(0|[1-9]\d*)$/.test(text)) return text;
  const n = BigInt(text);
  return n <= BigInt(Number.MAX_SAFE_INTEGER) ? Number(n) : n;
}

export function strings(obj: JSONObject, key: string): string[] {
  const v = obj[key];
  return Array.isArray(v) ? v.filter((x): x is string => typeof x === "string") : [];
}
