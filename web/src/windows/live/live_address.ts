// What the live window makes of its route: the stream's address and title, whether the address
// is a video file for the page's own video element or a live stream for the stream player, and
// which addresses are played at all.

export interface LiveParams {
  url: string;
  title: string;
}

export const DEFAULT_LIVE_TITLE = "直播";

/** Reads `url` and `title` from the part of the hash after its first "?". */
export function liveParams(hash: string): LiveParams {
  const mark = hash.indexOf("?");
  const query = new URLSearchParams(mark < 0 ? "" : hash.slice(mark + 1));
  const url = (query.get("url") ?? "").trim();
  const title = (query.get("title") ?? "").trim();
  return { url, title: title || DEFAULT_LIVE_TITLE };
}

const FILE_EXTENSION = /\.(mp4|webm|mov|m4v)(?=[?#]|$)/i;

export type LiveSource = "file" | "stream";

/** A video file (mp4, webm, mov, m4v before "?", "#" or the end) or a live stream. */
export function liveSource(url: string): LiveSource {
  return FILE_EXTENSION.test(url) ? "file" : "stream";
}

const PLAYABLE_SCHEMES = new Set(["http:", "https:", "ws:", "wss:"]);

/** Only absolute http, https, ws and wss addresses are played. */
export function isPlayableAddress(url: string): boolean {
  try {
    return PLAYABLE_SCHEMES.has(new URL(url).protocol);
  } catch {
    return false;
  }
}
