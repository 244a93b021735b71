// Saving a received file: the address with the file's name as query, the save dialog (its
// proposed name made safe), and the program's download of the address into the chosen path.
// The login token goes only to the chat service's own addresses.

import { utf8Encode, wellFormed } from "../lib/utf8";

/**
 * The file's address with "?filename=" (or "&filename=" after a query) and the encoded name (a
 * lone surrogate in it written as U+FFFD).
 */
export function downloadAddress(absoluteURL: string, name: string): string {
  const joiner = absoluteURL.includes("?") ? "&" : "?";
  return `${absoluteURL}${joiner}filename=${encodeURIComponent(wellFormed(name))}`;
}

/** The longest file name the file systems take, in UTF-8 bytes. */
export const MAX_FILE_NAME_BYTES = 255;

/**
 * The name the save dialog proposes: a message's file name is not a path, so only its last
 * component is kept, without control characters; nothing left gives "file". A name longer than
 * a file system takes is shortened to fit, its extension kept.
 */
export function saveDialogName(name: string): string {
  const base = name.split(/[/\\]/).pop() ?? "";
  // eslint-disable-next-line no-control-regex
  const cleaned = base.replace(/[\u0000-\u001f\u007f]/g, "").trim();
  return cleaned === "" || cleaned === "." || cleaned === ".." ? "file" : fittedName(cleaned);
}

const utf8Bytes = (text: string) => utf8Encode(text).length;

/**
 * `name` within `MAX_FILE_NAME_BYTES` bytes of UTF-8: the part before the extension (from the
 * last ".") is cut after its last whole character that fits; an extension that leaves no room
 * for one is cut with the rest.
 */
function fittedName(name: string): string {
  if (utf8Bytes(name) <= MAX_FILE_NAME_BYTES) return name;
  const dot = name.lastIndexOf(".");
  const extension = dot > 0 ? name.slice(dot) : "";
  // room for a character of up to four bytes before the extension
  const kept = utf8Bytes(extension) + 4 <= MAX_FILE_NAME_BYTES ? extension : "";
  const stem = kept ? name.slice(0, dot) : name;
  return leadingCharacters(stem, MAX_FILE_NAME_BYTES - utf8Bytes(kept)).trimEnd() + kept;
}

/**
 * The longest start of `text` in whole characters (grapheme clusters) within `budget` bytes; a
 * first character longer than the budget itself (a letter under hundreds of marks) is cut
 * between its code points instead, or nothing would be left of the name.
 */
function leadingCharacters(text: string | readonly string[], budget: number): string {
  let out = "";
  let used = 0;
  for (const character of characters(text)) {
    const size = utf8Bytes(character);
    if (used + size > budget) return out === "" ? leadingCharacters([...character], budget) : out;
    out += character;
    used += size;
  }
  return out;
}

function characters(text: string | readonly string[]): Iterable<string> {
  if (typeof text !== "string" || typeof Intl.Segmenter !== "function") return text;
  const segments = new Intl.Segmenter(undefined, { granularity: "grapheme" }).segment(text);
  return Array.from(segments, (s) => s.segment);
}

export interface FileSaveDeps {
  /** The save dialog: the chosen path, or null when cancelled. */
  chooseSavePath(defaultName: string, title: string): Promise<string | null>;
  /**
   * Downloads `url` into the file at `path` (the program streams it to disk: the page never
   * holds the bytes), with the token header when `withToken`; the answer's status. The file is
   * replaced whole, and only for a status of 200 to 299; a failure rejects with its text.
   */
  saveFromURL(url: string, path: string, withToken: boolean): Promise<number>;
  /** Whether `url` is the chat service's (only those get the token). */
  isServiceAddress(url: string): boolean;
  toastSuccess(text: string): void;
  toastError(text: string): void;
}

export type FileSaveOutcome = "saved" | "cancelled" | "failed";

/** Saves the file at `url` named `name`, from its `downloadAddress`. */
export async function saveReceivedFile(
  url: string,
  name: string,
  deps: FileSaveDeps,
): Promise<FileSaveOutcome> {
  try {
    const address = downloadAddress(url, name);
    const path = await deps.chooseSavePath(saveDialogName(name), "保存文件");
    if (path === null) return "cancelled";
    const status = await deps.saveFromURL(address, path, deps.isServiceAddress(address));
    if (status < 200 || status > 299) throw new Error(`下载失败: ${status}`);
    deps.toastSuccess("文件保存成功");
    return "saved";
  } catch (error) {
    deps.toastError(`保存文件失败: ${error instanceof Error ? error.message : String(error)}`);
    return "failed";
  }
}
