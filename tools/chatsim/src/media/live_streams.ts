// The simulator's live streams, test patterns that ffmpeg encodes while someone watches:
// GET /live/{name}.flv (HTTP-FLV) and the same path as a WebSocket (WebSocket-FLV). Tests stop a
// stream (its viewers' connections end, new ones get 404) and start it again. Beside them a
// short MP4 file, /media/sample.mp4, for the video element's path.

import { spawn, spawnSync, type ChildProcess } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { log } from "../log.ts";
import { FlvFeed, type Viewer } from "./flv_feed.ts";

/** Each stream's picture and tone, so that a switch between them shows. */
const PATTERNS: Record<string, { video: string; audio: string }> = {
  a: { video: "testsrc2=size=480x270:rate=15", audio: "sine=frequency=440:sample_rate=44100" },
  b: { video: "smptebars=size=480x270:rate=15", audio: "sine=frequency=660:sample_rate=44100" },
};

const ENCODE = [
  ["-c:v", "libx264", "-preset", "ultrafast", "-tune", "zerolatency", "-profile:v", "baseline"],
  ["-pix_fmt", "yuv420p", "-g", "15", "-c:a", "aac", "-b:a", "64k", "-ac", "1"],
].flat();

class LiveStream {
  readonly feed = new FlvFeed();
  on = true;
  private encoder: ChildProcess | undefined;

  constructor(
    readonly name: string,
    private readonly pattern: { video: string; audio: string },
  ) {}

  watch(viewer: Viewer): void {
    this.feed.add(viewer);
    this.encoder ??= this.encode();
  }

  leave(viewer: Viewer): void {
    this.feed.remove(viewer);
    if (this.feed.viewerCount === 0) this.halt();
  }

  stop(): void {
    this.on = false;
    this.halt();
    this.feed.endAll();
  }

  halt(): void {
    const encoder = this.encoder;
    this.encoder = undefined;
    encoder?.kill("SIGKILL");
    this.feed.reset();
  }

  private encode(): ChildProcess {
    const args = ["-hide_banner", "-loglevel", "error", "-re"];
    args.push("-f", "lavfi", "-i", this.pattern.video, "-f", "lavfi", "-i", this.pattern.audio);
    args.push(...ENCODE, "-f", "flv", "-flvflags", "no_duration_filesize", "pipe:1");
    const encoder = spawn("ffmpeg", args, { stdio: ["ignore", "pipe", "pipe"] });
    encoder.stdout?.on("data", (chunk: Buffer) => {
      if (this.encoder !== encoder) return;
      try {
        this.feed.push(chunk);
      } catch (error) {
        log.warn("live stream broken", { stream: this.name, error: String(error) });
        this.halt();
        this.feed.endAll();
      }
    });
    encoder.stderr?.on("data", (chunk: Buffer) =>
      log.warn("ffmpeg", { stream: this.name, says: chunk.toString("utf8").trim() }),
    );
    const gone = (why: string) => {
      if (this.encoder !== encoder) return;
      log.warn("live stream encoder ended", { stream: this.name, why });
      this.encoder = undefined;
      this.feed.endAll();
    };
    encoder.on("error", (error) => gone(String(error)));
    encoder.on("exit", (code, signal) => gone(`code ${code ?? ""} signal ${signal ?? ""}`));
    return encoder;
  }
}

export class LiveStreams {
  private readonly streams = new Map<string, LiveStream>();
  private sample: Buffer | undefined;

  constructor() {
    for (const [name, pattern] of Object.entries(PATTERNS)) {
      this.streams.set(name, new LiveStream(name, pattern));
    }
  }

  /** The stream of a path such as "live/a.flv" while it is on. */
  find(path: string): LiveStream | undefined {
    const name = /^live\/([a-z0-9_-]+)\.flv$/.exec(path)?.[1];
    const stream = name === undefined ? undefined : this.streams.get(name);
    return stream?.on ? stream : undefined;
  }

  /** Switches a stream on or off; false for an unknown name. */
  set(name: string, on: boolean): boolean {
    const stream = this.streams.get(name);
    if (!stream) return false;
    if (on) stream.on = true;
    else stream.stop();
    return true;
  }

  names(): { name: string; on: boolean; viewers: number }[] {
    return [...this.streams.values()].map((s) => ({
      name: s.name,
      on: s.on,
      viewers: s.feed.viewerCount,
    }));
  }

  /** Every stream on again, no viewers (a reset of the world). */
  reset(): void {
    for (const stream of this.streams.values()) {
      stream.stop();
      stream.on = true;
    }
  }

  close(): void {
    for (const stream of this.streams.values()) stream.stop();
  }

  /** Two seconds of test pattern as an MP4 file, made by ffmpeg on first use. */
  sampleMp4(): Buffer {
    if (this.sample) return this.sample;
    const dir = mkdtempSync(join(tmpdir(), "chatsim-mp4-"));
    try {
      const file = join(dir, "sample.mp4");
      const made = spawnSyncFfmpeg([
        "-f",
        "lavfi",
        "-i",
        "testsrc2=size=320x180:rate=15:duration=2",
        "-c:v",
        "libx264",
        "-preset",
        "ultrafast",
        "-pix_fmt",
        "yuv420p",
        "-movflags",
        "+faststart",
        file,
      ]);
      if (made) throw new Error(made);
      this.sample = readFileSync(file);
      return this.sample;
    } finally {
      rmSync(dir, { recursive: true, force: true });
    }
  }
}

function spawnSyncFfmpeg(args: string[]): string | undefined {
  const run = spawnSync("ffmpeg", ["-hide_banner", "-loglevel", "error", "-y", ...args]);
  if (run.error) return String(run.error);
  if (run.status !== 0) return run.stderr.toString("utf8").trim() || `ffmpeg exit ${run.status}`;
  return undefined;
}
