// Highlighting in search results. The service marks matches with `<mark>` elements; those
// become highlighted pieces and everything else is plain text: no other markup is interpreted.

export interface Piece {
  text: string;
  mark: boolean;
}

const OPEN = "<mark>";
const CLOSE = "</mark>";

/** Splits a text at its `<mark>…</mark>` pairs; a lone tag stays as literal text. */
export function parseMarks(text: string): Piece[] {
  const pieces: Piece[] = [];
  let plain = "";
  let at = 0;
  const lower = text.toLowerCase();
  while (at < text.length) {
    const open = lower.indexOf(OPEN, at);
    if (open < 0) break;
    const close = lower.indexOf(CLOSE, open + OPEN.length);
    if (close < 0) break;
    plain += text.slice(at, open);
    const marked = text.slice(open + OPEN.length, close);
    if (marked !== "") {
      if (plain) pieces.push({ text: plain, mark: false });
      plain = "";
      pieces.push({ text: marked, mark: true });
    }
    at = close + CLOSE.length;
  }
  plain += text.slice(at);
  if (plain) pieces.push({ text: plain, mark: false });
  return pieces;
}

/** The service's marks, else the first occurrence of the keyword (case-insensitive). */
export function highlightName(name: string, keyword: string): Piece[] {
  const pieces = parseMarks(name);
  if (pieces.some((p) => p.mark) || !keyword) return pieces;
  const plain = pieces.map((p) => p.text).join("");
  const at = plain.toLowerCase().indexOf(keyword.toLowerCase());
  if (at < 0) return plain ? [{ text: plain, mark: false }] : [];
  const out: Piece[] = [];
  if (at > 0) out.push({ text: plain.slice(0, at), mark: false });
  out.push({ text: plain.slice(at, at + keyword.length), mark: true });
  if (at + keyword.length < plain.length) {
    out.push({ text: plain.slice(at + keyword.length), mark: false });
  }
  return out;
}

/** The text without its marks (for titles and default file names). */
export function stripMarks(text: string): string {
  return parseMarks(text)
    .map((p) => p.text)
    .join("");
}
