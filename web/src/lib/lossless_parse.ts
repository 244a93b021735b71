// JSON with integers beyond 2^53 read as bigint, and every other number as a plain number: the
// values lossless-json's parse gives with that number rule, read without building each string
// and number character by character. Strings are cut from the text (or read by the engine's
// parser when they hold escapes). What it does not read itself, lossless-json reads: malformed
// text (for its error), a key twice in one object, a `__proto__` key.
//
// Nothing is ever decoded from deeper than `DEEP` levels (contents stop at 16 levels of quotes
// and forwards, each a few levels of JSON). An array or object below that depth is read by the
// engine's parser, which needs no recursion: its numbers are plain numbers and a repeated key
// keeps its last value there. lossless-json's parser recurses, and a text nested deeper than
// `DEEP` that it would have to read fails instead, as it would overflow the stack.

import { parse } from "lossless-json";
import { closingBracket, isSpace, nestsDeeperThan } from "./json_scan";

/** The text this reader leaves to lossless-json. */
const DEFER = Symbol("defer");

/** The nesting below which values are read by the engine's parser. */
const DEEP = 512;

/** Digits from which an integer may be past 2^53. */
const LONG_INTEGER = 16;

function isDigit(code: number): boolean {
  return code >= 0x30 && code <= 0x39;
}

/** An integer's text beyond 2^53 as bigint, else the number. */
function integerOrBigint(text: string): number | bigint {
  return Number.isSafeInteger(Number.parseInt(text, 10)) ? Number(text) : BigInt(text);
}

class Reader {
  private at = 0;

  constructor(private readonly text: string) {}

  /** The whole text's value. */
  document(): unknown {
    const value = this.value(0);
    this.space();
    if (this.at !== this.text.length) throw DEFER;
    return value;
  }

  private space(): void {
    while (isSpace(this.text.charCodeAt(this.at))) this.at++;
  }

  private value(depth: number): unknown {
    this.space();
    const code = this.text.charCodeAt(this.at);
    if (code === 0x22) return this.string();
    if ((code === 0x7b || code === 0x5b) && depth > DEEP) return this.deep();
    if (code === 0x7b) return this.object(depth);
    if (code === 0x5b) return this.array(depth);
    if (code === 0x2d || isDigit(code)) return this.number();
    if (this.text.startsWith("true", this.at)) {
      this.at += 4;
      return true;
    }
    if (this.text.startsWith("false", this.at)) {
      this.at += 5;
      return false;
    }
    if (this.text.startsWith("null", this.at)) {
      this.at += 4;
      return null;
    }
    throw DEFER;
  }

  /**
   * The array or object at the reading position, read by the engine's parser (which throws its
   * own error where the text is malformed): its end is found by counting brackets outside
   * strings.
   */
  private deep(): unknown {
    const text = this.text;
    const start = this.at;
    const end = closingBracket(text, start);
    const value: unknown = JSON.parse(text.slice(start, end + 1));
    this.at = end + 1;
    return value;
  }

  private string(): string {
    const text = this.text;
    const start = this.at;
    let escaped = false;
    let i = start + 1;
    for (; i < text.length; i++) {
      const code = text.charCodeAt(i);
      if (code === 0x22) break;
      if (code < 0x20) throw DEFER;
      if (code === 0x5c) {
        escaped = true;
        i++;
      }
    }
    if (i >= text.length) throw DEFER;
    this.at = i + 1;
    if (!escaped) return text.slice(start + 1, i);
    try {
      return JSON.parse(text.slice(start, i + 1)) as string;
    } catch {
      throw DEFER;
    }
  }

  private number(): number | bigint {
    const text = this.text;
    const start = this.at;
    let i = start;
    const negative = text.charCodeAt(i) === 0x2d;
    if (negative) i++;
    const first = i;
    if (text.charCodeAt(i) === 0x30) i++;
    else if (isDigit(text.charCodeAt(i))) while (isDigit(text.charCodeAt(i))) i++;
    else throw DEFER;
    const digits = i - first;
    let integer = true;
    if (text.charCodeAt(i) === 0x2e) {
      integer = false;
      i++;
      if (!isDigit(text.charCodeAt(i))) throw DEFER;
      while (isDigit(text.charCodeAt(i))) i++;
    }
    const e = text.charCodeAt(i);
    if (e === 0x65 || e === 0x45) {
      integer = false;
      i++;
      const sign = text.charCodeAt(i);
      if (sign === 0x2b || sign === 0x2d) i++;
      if (!isDigit(text.charCodeAt(i))) throw DEFER;
      while (isDigit(text.charCodeAt(i))) i++;
    }
    this.at = i;
    if (integer && digits < LONG_INTEGER) {
      let value = 0;
      for (let d = first; d < i; d++) value = value * 10 + (text.charCodeAt(d) - 0x30);
      return negative ? -value : value;
    }
    const token = text.slice(start, i);
    return integer ? integerOrBigint(token) : Number(token);
  }

  private object(depth: number): Record<string, unknown> {
    const text = this.text;
    this.at++;
    const object: Record<string, unknown> = {};
    this.space();
    if (text.charCodeAt(this.at) === 0x7d) {
      this.at++;
      return object;
    }
    for (;;) {
      this.space();
      if (text.charCodeAt(this.at) !== 0x22) throw DEFER;
      const key = this.string();
      if (key === "__proto__" || Object.prototype.hasOwnProperty.call(object, key)) throw DEFER;
      this.space();
      if (text.charCodeAt(this.at) !== 0x3a) throw DEFER;
      this.at++;
      object[key] = this.value(depth + 1);
      this.space();
      const next = text.charCodeAt(this.at++);
      if (next === 0x7d) return object;
      if (next !== 0x2c) throw DEFER;
    }
  }

  private array(depth: number): unknown[] {
    const text = this.text;
    this.at++;
    const array: unknown[] = [];
    this.space();
    if (text.charCodeAt(this.at) === 0x5d) {
      this.at++;
      return array;
    }
    for (;;) {
      array.push(this.value(depth + 1));
      this.space();
      const next = text.charCodeAt(this.at++);
      if (next === 0x5d) return array;
      if (next !== 0x2c) throw DEFER;
    }
  }
}

/**
 * Whether part of the text lies deeper than this reader decodes itself: what lies below is read
 * by the engine's parser (integers past 2^53 lose digits there), and writing it back needs
 * as many levels of recursion.
 */
export function nestsBeyondLosslessReading(text: string): boolean {
  // each level takes two brackets at least
  return text.length > 2 * DEEP && nestsDeeperThan(text, DEEP);
}

/** lossless-json's number rule: integers past 2^53 as bigint, everything else a number. */
export function losslessNumber(text: string): number | bigint {
  return /^-?[0-9]+$/.test(text) ? integerOrBigint(text) : Number(text);
}

/** The value of a JSON text as lossless-json's parse gives it with `losslessNumber`; throws
 *  where it throws (and where its recursion would run out of stack on a text nested deeper
 *  than `DEEP`, a `SyntaxError` of its own). */
export function parseLossless(text: string): unknown {
  try {
    return new Reader(text).document();
  } catch (error) {
    if (error !== DEFER) throw error;
  }
  if (nestsDeeperThan(text, DEEP)) {
    throw new SyntaxError(
      `JSON nested deeper than ${DEEP} levels with a fault or a key it refuses`,
    );
  }
  return parse(text, null, losslessNumber);
}
