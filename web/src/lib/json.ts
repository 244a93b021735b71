// JSON without loss: integers beyond 2^53 are read as bigint and written back digit for digit,
// so 64-bit ids from the chat service keep every digit. Other numbers are plain numbers.

import { stringify } from "lossless-json";
import { parseLossless } from "./lossless_parse";
import { fail, ok, type Result } from "./result";

/**
 * A run of 16 digits: below it every integer literal is under 10^15, exact as a plain number, so
 * the engine's own parser reads the text as the lossless one would, without building each string
 * character by character (what every received message's payload and stored row paid).
 */
const LONG_DIGITS = /\d{16}/;

export function parseJSON(text: string): Result<unknown> {
  try {
    if (!LONG_DIGITS.test(text)) return ok(JSON.parse(text));
    return ok(parseLossless(text));
  } catch (error) {
    return fail(error instanceof Error ? error.message : String(error));
  }
}

/** JSON text of `value`; bigint values are written as plain JSON numbers. */
export function stringifyJSON(value: unknown): string {
  let text: string | undefined;
  try {
    // the engine's own writer, as long as no bigint is inside (it throws on one)
    text = JSON.stringify(value);
  } catch {
    text = stringify(value);
  }
  return text ?? "null";
}

/**
 * Whether a value holds only what JSON writes and reads back as it was written (texts, numbers,
 * booleans, null, undefined, bigints, arrays, and objects of no class but Object without a
 * `__proto__` key), and whether a bigint is among them.
 */
export function plainJSON(value: unknown, depth = 0): "plain" | "bigint" | "other" {
  switch (typeof value) {
    case "string":
    case "number":
    case "boolean":
    case "undefined":
      return "plain";
    case "bigint":
      return "bigint";
    case "object":
      break;
    default:
      return "other";
  }
  if (value === null) return "plain";
  if (depth > 64) return "other";
  let kind: "plain" | "bigint" = "plain";
  if (Array.isArray(value)) {
    for (const item of value as unknown[]) {
      const inner = plainJSON(item, depth + 1);
      if (inner === "other") return "other";
      if (inner === "bigint") kind = "bigint";
    }
    return kind;
  }
  const proto: unknown = Object.getPrototypeOf(value);
  if (proto !== Object.prototype && proto !== null) return "other";
  const record = value as Record<string, unknown>;
  for (const key in record) {
    if (!Object.prototype.hasOwnProperty.call(record, key)) return "other";
    if (key === "__proto__") return "other";
    const inner = plainJSON(record[key], depth + 1);
    if (inner === "other") return "other";
    if (inner === "bigint") kind = "bigint";
  }
  return kind;
}

/** Stands around a bigint's digits while the engine's writer writes the value. */
const MARK = "\u0000";
const MARKED = /"\\u0000(-?\d+)\\u0000"/g;

/**
 * `stringifyJSON` of a value that `plainJSON` found plain (`kind` is what it said): the engine's
 * writer, which writes a bigint it is handed as the marked text of its digits, the marks and
 * quotes then taken away. A value whose keys or texts hold the mark themselves goes to
 * lossless-json's writer.
 */
export function stringifyPlainJSON(value: unknown, kind: "plain" | "bigint"): string {
  if (kind === "plain") return JSON.stringify(value) ?? "null";
  let marked = false;
  const text = JSON.stringify(value, (key, v: unknown) => {
    if (typeof v === "bigint") return MARK + v.toString() + MARK;
    if (key.includes(MARK) || (typeof v === "string" && v.includes(MARK))) marked = true;
    return v;
  });
  if (marked || text === undefined) return stringify(value) ?? "null";
  return text.replace(MARKED, "$1");
}

/** The decimal text of an id that arrived as a number, a bigint or a text. */
export function idText(value: unknown): string {
  if (typeof value === "bigint") return value.toString();
  if (typeof value === "number") return Number.isFinite(value) ? String(value) : "";
  if (typeof value === "string") return value;
  return "";
}

export function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}
