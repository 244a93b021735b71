// Video clips for the desktop program: fetched through the native video command as Base64 when
// a cell plays them, turned into "video/mp4" object addresses and kept for the most recently
// used clips only. An address that leaves the cache is revoked once no cell shows it any more.

import { decodeBase64Sliced } from "../../../lib/base64";
import { LruMap } from "../../../services/lib/lru_map";

/** Clips kept at once (each is held whole in memory behind its object address). */
export const VIDEO_CACHE_SIZE = 8;

export interface VideoDeps {
  /** The native `download_video` command with {url}. */
  fetchBase64(url: string): Promise<string>;
  fileURL(path: string): string;
  createObjectURL(blob: Blob): string;
  revokeObjectURL(url: string): void;
}

export class VideoSources {
  private readonly byURL: LruMap<string, Promise<string | undefined>>;
  /** How many cells show each object address. */
  private readonly shown = new Map<string, number>();
  /** Addresses that left the cache while a cell still showed them. */
  private readonly dropped = new Set<string>();

  constructor(
    private readonly deps: VideoDeps,
    capacity: number = VIDEO_CACHE_SIZE,
  ) {
    this.byURL = new LruMap(capacity, (_key, pending) => {
      void pending.then((url) => {
        if (url !== undefined) this.drop(url);
      });
    });
  }

  /** The clip's address when it is cached (nothing is fetched). */
  cached(contentURL: string): Promise<string | undefined> | undefined {
    return contentURL ? this.byURL.get(contentURL) : undefined;
  }

  /** The clip's object address, or none when it cannot be fetched (tried again next time). */
  source(contentURL: string): Promise<string | undefined> {
    if (!contentURL) return Promise.resolve(undefined);
    let pending = this.byURL.get(contentURL);
    if (!pending) {
      const fetched = this.fetch(contentURL);
      pending = fetched;
      this.byURL.set(contentURL, fetched);
      void fetched.then((url) => {
        if (url === undefined && this.byURL.get(contentURL) === fetched) {
          this.byURL.delete(contentURL);
        }
      });
    }
    return pending;
  }

  /** A cell shows `url`; the returned function says it no longer does. */
  show(url: string): () => void {
    this.shown.set(url, (this.shown.get(url) ?? 0) + 1);
    let done = false;
    return () => {
      if (done) return;
      done = true;
      const left = (this.shown.get(url) ?? 1) - 1;
      if (left > 0) {
        this.shown.set(url, left);
        return;
      }
      this.shown.delete(url);
      if (this.dropped.delete(url)) this.deps.revokeObjectURL(url);
    };
  }

  private drop(url: string): void {
    if (this.shown.has(url)) this.dropped.add(url);
    else this.deps.revokeObjectURL(url);
  }

  private async fetch(contentURL: string): Promise<string | undefined> {
    try {
      const text = await this.deps.fetchBase64(this.deps.fileURL(contentURL));
      const bytes = await decodeBase64Sliced(text);
      if (!bytes.ok) return undefined;
      return this.deps.createObjectURL(new Blob([bytes.value as BlobPart], { type: "video/mp4" }));
    } catch {
      return undefined;
    }
  }
}
