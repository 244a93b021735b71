// JSON text walked without building its values and without recursion: where a string or an
// array or object ends, how deep a text nests, and the members of an object as spans of the
// text. Each walk is linear in the text, whatever its shape.

export function isSpace(code: number): boolean {
  return code === 0x20 || code === 0x0a || code === 0x09 || code === 0x0d;
}

function skipSpace(text: string, at: number): number {
  let i = at;
  while (isSpace(text.charCodeAt(i))) i++;
  return i;
}

/** The index of the quote that closes the string whose opening quote is at `at`. */
function stringEnd(text: string, at: number): number {
  let i = at + 1;
  while (i < text.length) {
    const code = text.charCodeAt(i);
    if (code === 0x22) return i;
    i += code === 0x5c ? 2 : 1;
  }
  return text.length;
}

/**
 * Where the array or object that opens at `start` closes (brackets counted outside strings, so
 * a mismatched pair is left to the parser that reads it), or the text's length when it does
 * not.
 */
export function closingBracket(text: string, start: number): number {
  let open = 0;
  for (let i = start; i < text.length; i++) {
    const code = text.charCodeAt(i);
    if (code === 0x22) i = stringEnd(text, i);
    else if (code === 0x7b || code === 0x5b) open++;
    else if ((code === 0x7d || code === 0x5d) && --open === 0) return i;
  }
  return text.length;
}

/** Whether the text nests arrays and objects deeper than `limit` (outside strings). */
export function nestsDeeperThan(text: string, limit: number): boolean {
  let open = 0;
  for (let i = 0; i < text.length; i++) {
    const code = text.charCodeAt(i);
    if (code === 0x22) i = stringEnd(text, i);
    else if (code === 0x7b || code === 0x5b) {
      if (++open > limit) return true;
    } else if (code === 0x7d || code === 0x5d) open--;
  }
  return false;
}

/** One member of an object's text: its key, and where `"key": value` starts and ends. */
export interface MemberSpan {
  key: string;
  start: number;
  end: number;
}

/** Where the value that starts at `at` ends (the index after it), or undefined. */
function valueEnd(text: string, at: number): number | undefined {
  const code = text.charCodeAt(at);
  if (code === 0x22) {
    const end = stringEnd(text, at);
    return end < text.length ? end + 1 : undefined;
  }
  if (code === 0x7b || code === 0x5b) {
    const end = closingBracket(text, at);
    return end < text.length ? end + 1 : undefined;
  }
  let i = at;
  for (; i < text.length; i++) {
    const c = text.charCodeAt(i);
    if (c === 0x2c || c === 0x7d || c === 0x5d || isSpace(c)) break;
  }
  return i > at ? i : undefined;
}

/**
 * The members of the JSON object that is the whole of `text`, in order, or undefined when the
 * text is not one object. The values are not checked: the text is one that a parser read.
 */
export function objectMembers(text: string): MemberSpan[] | undefined {
  let i = skipSpace(text, 0);
  if (text.charCodeAt(i) !== 0x7b) return undefined;
  i = skipSpace(text, i + 1);
  const members: MemberSpan[] = [];
  const closed = (at: number) => (skipSpace(text, at + 1) === text.length ? members : undefined);
  if (text.charCodeAt(i) === 0x7d) return closed(i);
  for (;;) {
    if (text.charCodeAt(i) !== 0x22) return undefined;
    const start = i;
    const keyEnd = stringEnd(text, i);
    if (keyEnd >= text.length) return undefined;
    let key: unknown;
    try {
      key = JSON.parse(text.slice(start, keyEnd + 1));
    } catch {
      return undefined;
    }
    i = skipSpace(text, keyEnd + 1);
    if (text.charCodeAt(i) !== 0x3a) return undefined;
    const end = valueEnd(text, skipSpace(text, i + 1));
    if (end === undefined || typeof key !== "string") return undefined;
    members.push({ key, start, end });
    i = skipSpace(text, end);
    const next = text.charCodeAt(i);
    if (next === 0x7d) return closed(i);
    if (next !== 0x2c) return undefined;
    i = skipSpace(text, i + 1);
  }
}
