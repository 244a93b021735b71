// The per-channel list of viewable images, kept in local storage (at most 500 entries).
// Relative addresses are normalised to the form the image-address rule expects.

import { StorageKeys, type StorageService } from "../storage";
import type { EventBus } from "./event_bus";

export const MAX_STORED_IMAGES = 500;

export interface ImageEntry {
  url: string;
  channelId: string;
  messageSeq?: number;
  clientMsgNo?: string;
  [extra: string]: unknown;
}

/** "/api/v1/x.png", "//v1/x.png" → "x.png"; http(s) addresses stay. */
export function normalizeImageUrl(url: string): string {
  if (/^https?:\/\//i.test(url)) return url;
  let path = url.replace(/^\/+/, "/");
  path = path.replace(/^\/api(?=\/|$)/i, "");
  path = path.replace(/^\/v1(?=\/|$)/i, "");
  path = path.replace(/^\/+/, "/");
  return path.replace(/^\//, "");
}

function normalizeEntry(entry: ImageEntry): ImageEntry {
  const url = normalizeImageUrl(entry.url);
  return url === entry.url ? entry : { ...entry, url };
}

function isEntry(value: unknown): value is ImageEntry {
  return typeof value === "object" && value !== null && "channelId" in value;
}

function isData(url: string): boolean {
  return url.startsWith("data:");
}

export class ShowImages {
  private list: ImageEntry[];

  constructor(
    private readonly storage: StorageService,
    private readonly bus: EventBus,
  ) {
    this.list = this.read().map(normalizeEntry);
  }

  addImage(entry: ImageEntry): void {
    if (!entry.url || !entry.channelId) return;
    if (this.merge(entry)) this.changed(entry.channelId);
  }

  addImages(list: ImageEntry[], channelId: string): void {
    let changed = false;
    for (const entry of list) {
      if (entry.url && entry.channelId && this.merge(entry)) changed = true;
    }
    if (changed) this.changed(channelId);
  }

  /** The channel's entries by ascending sequence (missing counts 0). */
  getImagesByChannel(channelId: string): ImageEntry[] {
    this.list = this.list.map(normalizeEntry);
    return this.list
      .filter((e) => e.channelId === channelId)
      .sort((a, b) => (a.messageSeq ?? 0) - (b.messageSeq ?? 0));
  }

  clearChannelImages(channelId: string): void {
    this.list = this.list.filter((e) => e.channelId !== channelId);
    this.changed(channelId);
  }

  /** Removes only that channel's entries with that sequence. */
  deleteChannelImages(channelId: string, messageSeq: number): void {
    this.list = this.list.filter(
      (e) => !(e.channelId === channelId && e.messageSeq === messageSeq),
    );
    this.changed(channelId);
  }

  setChannelImages(channelId: string, list: ImageEntry[]): void {
    this.list = [
      ...this.list.filter((e) => e.channelId !== channelId),
      ...list.map(normalizeEntry),
    ];
    this.changed(channelId);
  }

  /** Replaces the matching entry (same sequence, else same client number) or appends. */
  private merge(incoming: ImageEntry): boolean {
    const entry = normalizeEntry(incoming);
    const sameChannel = this.list.filter((e) => e.channelId === entry.channelId);
    const found =
      (entry.messageSeq !== undefined
        ? sameChannel.find((e) => e.messageSeq === entry.messageSeq)
        : undefined) ??
      (entry.clientMsgNo
        ? sameChannel.find((e) => e.clientMsgNo === entry.clientMsgNo)
        : undefined);
    if (!found) {
      this.list.push(entry);
      return true;
    }
    let changed = false;
    const index = this.list.indexOf(found);
    const updated = { ...found };
    if (isData(found.url) && !isData(entry.url)) {
      updated.url = entry.url;
      changed = true;
    }
    if (updated.messageSeq === undefined && entry.messageSeq !== undefined) {
      updated.messageSeq = entry.messageSeq;
      changed = true;
    }
    if (changed) this.list[index] = updated;
    return changed;
  }

  private changed(channelId: string): void {
    this.store();
    this.bus.emit("images-list-changed", channelId);
  }

  private read(): ImageEntry[] {
    const text = this.storage.getItem(StorageKeys.showImages);
    if (!text) return [];
    try {
      const parsed: unknown = JSON.parse(text);
      return Array.isArray(parsed) ? parsed.filter(isEntry) : [];
    } catch {
      return [];
    }
  }

  /** Writes the newest 500; on a refused write the newer half, then nothing. */
  private store(): void {
    const kept = this.list.filter((e) => e.url && !isData(e.url)).slice(-MAX_STORED_IMAGES);
    for (const attempt of [kept, kept.slice(Math.floor(kept.length / 2))]) {
      try {
        this.storage.setItem(StorageKeys.showImages, JSON.stringify(attempt));
        return;
      } catch {
        // the quota was reached: try a smaller list
      }
    }
    try {
      this.storage.removeItem(StorageKeys.showImages);
    } catch {
      // nothing left to free
    }
  }
}
