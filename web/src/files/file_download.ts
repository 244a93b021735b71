// Saving a received file: the address with the file's name as query, the save dialog (its
// proposed name made safe), and the program's download of the address into the chosen path.
// The login token goes only to the chat service's own addresses.

import { wellFormed } from "../lib/utf8";

/**
 * The file's address with "?filename=" (or "&filename=" after a query) and the encoded name (a
 * lone surrogate in it written as U+FFFD).
 */
export function downloadAddress(absoluteURL: string, name: string): string {
  const joiner = absoluteURL.includes("?") ? "&" : "?";
  return `${absoluteURL}${joiner}filename=${encodeURIComponent(wellFormed(name))}`;
}

/**
 * The name the save dialog proposes: a message's file name is not a path, so only its last
 * component is kept, without control characters; nothing left gives "file".
 */
export function saveDialogName(name: string): string {
  const base = name.split(/[/\\]/).pop() ?? "";
  // eslint-disable-next-line no-control-regex
  const cleaned = base.replace(/[\u0000-\u001f\u007f]/g, "").trim();
  return cleaned === "" || cleaned === "." || cleaned === ".." ? "file" : cleaned;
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
