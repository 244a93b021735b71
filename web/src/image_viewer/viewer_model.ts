// What the image viewer shows: the channel's viewable images in sequence order, the opened one
// in its place with the best source this device has, and for each picture the sources that
// copying (a plain local path when there is one) and saving (the remote address) hand on.

import type { ImageEntry } from "../core/show_images";

export interface ViewerItem {
  key: string;
  /** What the viewer draws: a local-file URL, a remote address or inline data. */
  src: string;
  /** What copying hands to the clipboard routine. */
  copySource: string;
  /** What saving hands to the native save (an http(s) address), empty when there is none. */
  saveSource: string;
}

export interface ViewerRequest {
  channelId: string;
  messageSeq: number;
  clientMsgNo: string;
  src: string;
  copySource: string;
  saveSource: string;
}

export interface ViewerList {
  items: ViewerItem[];
  index: number;
}

/** The remote address of a stored entry: absolute addresses stay, paths go through `imageURL`. */
export function entryAddress(url: string, imageURL: (path: string) => string): string {
  if (url.startsWith("data:")) return url;
  const address = /^https?:\/\//i.test(url) ? url : imageURL(url);
  if (!address || /[?&]filename=/.test(address)) return address;
  return `${address}${address.includes("?") ? "&" : "?"}filename=image.png`;
}

function isSameImage(entry: ImageEntry, request: ViewerRequest): boolean {
  if (request.messageSeq > 0 && entry.messageSeq === request.messageSeq) return true;
  return !!request.clientMsgNo && entry.clientMsgNo === request.clientMsgNo;
}

export function viewerList(
  entries: readonly ImageEntry[],
  request: ViewerRequest,
  imageURL: (path: string) => string,
): ViewerList {
  const opened: ViewerItem = {
    key: request.clientMsgNo || `seq-${request.messageSeq}` || request.src,
    src: request.src,
    copySource: request.copySource || request.src,
    saveSource: request.saveSource,
  };
  const items: ViewerItem[] = [];
  let index = -1;
  for (const entry of entries) {
    if (index < 0 && isSameImage(entry, request)) {
      index = items.length;
      items.push(opened);
      continue;
    }
    const address = entryAddress(entry.url, imageURL);
    if (!address) continue;
    items.push({
      key: `${entry.messageSeq ?? ""}-${entry.clientMsgNo ?? ""}-${entry.url}`,
      src: address,
      copySource: address,
      saveSource: address.startsWith("data:") ? "" : address,
    });
  }
  if (index < 0) {
    // Not listed yet (just sent, or listed later): placed by its sequence, else at the end.
    const at =
      request.messageSeq > 0
        ? entries.findIndex((e) => (e.messageSeq ?? 0) > request.messageSeq)
        : -1;
    index = at < 0 ? items.length : Math.min(at, items.length);
    items.splice(index, 0, opened);
  }
  return { items, index };
}

/** The next index after a step, kept inside the list. */
export function stepIndex(list: ViewerList, step: number): number {
  if (list.items.length === 0) return 0;
  return Math.max(0, Math.min(list.items.length - 1, list.index + step));
}
