// A live FLV feed for many viewers: the bytes of one encoder cut into tags; each viewer gets
// the file header, the metadata and the codec set-up tags, then the tags from the next key frame
// on, so that a viewer who joins late starts on a picture it can decode.

const HEADER_SIZE = 13; // "FLV", version, flags, header length, PreviousTagSize0
const TAG_HEADER = 11;
const AUDIO = 8;
const VIDEO = 9;
const SCRIPT = 18;
const AVC = 7;
const AAC = 10;

export interface Viewer {
  write(bytes: Buffer): void;
  end(): void;
}

interface Watching {
  viewer: Viewer;
  started: boolean;
}

export class FlvFeed {
  private pending: Buffer = Buffer.alloc(0);
  private header: Buffer | undefined;
  private setup = new Map<string, Buffer>();
  private readonly viewers = new Set<Watching>();

  get viewerCount(): number {
    return this.viewers.size;
  }

  add(viewer: Viewer): void {
    const watching = { viewer, started: false };
    this.viewers.add(watching);
    if (this.header) this.greet(watching);
  }

  remove(viewer: Viewer): void {
    for (const watching of this.viewers)
      if (watching.viewer === viewer) this.viewers.delete(watching);
  }

  /** Ends every viewer's stream and forgets the encoder's state. */
  endAll(): void {
    for (const { viewer } of this.viewers) viewer.end();
    this.viewers.clear();
    this.reset();
  }

  /** A new encoder run starts with a new file header. */
  reset(): void {
    this.pending = Buffer.alloc(0);
    this.header = undefined;
    this.setup = new Map();
  }

  push(chunk: Buffer): void {
    this.pending = this.pending.length ? Buffer.concat([this.pending, chunk]) : chunk;
    if (!this.header) {
      if (this.pending.length < HEADER_SIZE) return;
      if (this.pending.toString("latin1", 0, 3) !== "FLV") throw new Error("not an FLV stream");
      this.header = this.pending.subarray(0, HEADER_SIZE);
      this.pending = this.pending.subarray(HEADER_SIZE);
      for (const watching of this.viewers) this.greet(watching);
    }
    while (this.pending.length >= TAG_HEADER) {
      const size = this.pending.readUIntBE(1, 3);
      const total = TAG_HEADER + size + 4;
      if (this.pending.length < total) return;
      const tag = Buffer.from(this.pending.subarray(0, total));
      this.pending = this.pending.subarray(total);
      this.deliver(tag);
    }
  }

  private greet(watching: Watching): void {
    watching.viewer.write(this.header as Buffer);
    for (const tag of this.setup.values()) watching.viewer.write(tag);
  }

  private deliver(tag: Buffer): void {
    const type = tag[0] ?? 0;
    const first = tag[TAG_HEADER] ?? 0;
    const second = tag[TAG_HEADER + 1] ?? 0;
    const setupKey =
      type === SCRIPT
        ? "metadata"
        : type === VIDEO && (first & 0x0f) === AVC && second === 0
          ? "video"
          : type === AUDIO && first >> 4 === AAC && second === 0
            ? "audio"
            : undefined;
    if (setupKey) {
      this.setup.set(setupKey, tag);
      for (const watching of this.viewers) watching.viewer.write(tag);
      return;
    }
    const keyFrame = type === VIDEO && first >> 4 === 1;
    for (const watching of this.viewers) {
      if (!watching.started && !keyFrame) continue;
      watching.started = true;
      watching.viewer.write(tag);
    }
  }
}
