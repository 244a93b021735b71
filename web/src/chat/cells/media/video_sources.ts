// Video clips for the desktop program: fetched once through the native video command as Base64,
// turned into "video/mp4" object addresses and kept for the life of the page.

import { decodeBase64Sliced } from "../../../lib/base64";

export interface VideoDeps {
  /** The native `download_video` command with {url}. */
  fetchBase64(url: string): Promise<string>;
  fileURL(path: string): string;
  createObjectURL(blob: Blob): string;
}

export class VideoSources {
  private readonly byURL = new Map<string, Promise<string | undefined>>();

  constructor(private readonly deps: VideoDeps) {}

  /** The clip's object address, or none when it cannot be fetched (tried again next time). */
  source(contentURL: string): Promise<string | undefined> {
    if (!contentURL) return Promise.resolve(undefined);
    let pending = this.byURL.get(contentURL);
    if (!pending) {
      pending = this.fetch(contentURL);
      this.byURL.set(contentURL, pending);
      void pending.then((url) => {
        if (url === undefined) this.byURL.delete(contentURL);
      });
    }
    return pending;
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
