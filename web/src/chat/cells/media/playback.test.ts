import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { encodeBase64 } from "../../../lib/base64";
import type { ClipKind } from "./audio";
import { ImageDownloadWatch } from "./image_download_watch";
import { VideoSources } from "./video_sources";
import {
  VoiceCellController,
  VoiceClips,
  type ClipPlayer,
  type VoiceDeps,
  type VoiceState,
} from "./voice_playback";

class FakePlayer implements ClipPlayer {
  at = 0;
  length = 10;
  stopped = false;
  end: (() => void) | undefined;
  error: (() => void) | undefined;
  constructor(readonly kind: ClipKind) {}
  play(onEnd: () => void, onError: () => void) {
    this.end = onEnd;
    this.error = onError;
  }
  stop() {
    this.stopped = true;
  }
  position() {
    return this.at;
  }
  duration() {
    return this.length;
  }
}

const ogg = new Uint8Array([0x4f, 0x67, 0x67, 0x53, 0, 2]);

describe("voice playback", () => {
  let players: FakePlayer[];
  let toasts: string[];
  let deps: VoiceDeps & { fetchBase64: ReturnType<typeof vi.fn> };

  beforeEach(() => {
    vi.useFakeTimers();
    players = [];
    toasts = [];
    deps = {
      fetchBase64: vi.fn(async () => encodeBase64(ogg)),
      fileURL: (p) => `https://chat.example/${p}`,
      createPlayer: (_bytes, kind) => {
        const p = new FakePlayer(kind);
        players.push(p);
        return p;
      },
      toast: (t) => toasts.push(t),
      setInterval: (fn, ms) => setInterval(fn, ms),
      clearInterval: (h) => clearInterval(h as ReturnType<typeof setInterval>),
    };
  });
  afterEach(() => vi.useRealTimers());

  function cell(clips: VoiceClips, url = "v/1.ogg", remembered = {}) {
    const states: VoiceState[] = [];
    const c = new VoiceCellController(clips, { url, seconds: 61.2 }, remembered, (s) =>
      states.push(s),
    );
    return { c, states };
  }

  it("keeps the bytes of the most recently played clips only", async () => {
    const clips = new VoiceClips(deps, 2);
    for (const url of ["v/a", "v/b", "v/a", "v/c", "v/a", "v/b"]) await clips.load(url);
    // a stayed the newest but one throughout; b left when c came and is fetched again
    expect(deps.fetchBase64.mock.calls.map(([url]) => url)).toEqual(["v/a", "v/b", "v/c", "v/b"]);
  });

  it("loads through the voice command, plays the sniffed type and counts down every 200 ms", async () => {
    const clips = new VoiceClips(deps);
    const { c, states } = cell(clips);
    expect(c.state).toEqual({ phase: "waiting", played: 0, timeText: "01:02" });
    await c.click();
    expect(deps.fetchBase64).toHaveBeenCalledWith("https://chat.example/v/1.ogg");
    expect(states.map((s) => s.phase)).toEqual(["downloading", "playing"]);
    expect(players[0]?.kind).toEqual({ player: "audio", mime: "audio/ogg" });
    const player = players[0] as FakePlayer;
    player.at = 2.5;
    vi.advanceTimersByTime(200);
    expect(c.state).toEqual({ phase: "playing", played: 0.25, timeText: "00:08" });
    player.end?.();
    expect(c.state).toEqual({ phase: "waiting", played: 0, timeText: "01:02" });
  });

  it("keeps the bytes on the message and in the page cache", async () => {
    const clips = new VoiceClips(deps);
    const remembered: { voiceBytes?: Uint8Array } = {};
    const first = cell(clips, "v/1.ogg", remembered);
    await first.c.click();
    expect(remembered.voiceBytes).toEqual(ogg);
    await first.c.click();
    await cell(clips, "v/1.ogg").c.click();
    expect(deps.fetchBase64).toHaveBeenCalledTimes(1);
  });

  it("starting one clip stops the other; clicking a playing clip stops it", async () => {
    const clips = new VoiceClips(deps);
    const a = cell(clips, "v/a");
    const b = cell(clips, "v/b");
    await a.c.click();
    await b.c.click();
    expect(players[0]?.stopped).toBe(true);
    expect(a.c.state.phase).toBe("waiting");
    expect(b.c.state.phase).toBe("playing");
    await b.c.click();
    expect(players[1]?.stopped).toBe(true);
    expect(b.c.state.phase).toBe("waiting");
  });

  it("an empty address and failures toast and return to waiting", async () => {
    const clips = new VoiceClips(deps);
    await cell(clips, "").c.click();
    expect(toasts).toEqual(["语音地址为空"]);
    deps.fetchBase64.mockRejectedValueOnce(new Error("404"));
    const broken = cell(clips, "v/gone");
    await broken.c.click();
    expect(toasts).toEqual(["语音地址为空", "语音播放失败"]);
    expect(broken.c.state.phase).toBe("waiting");
    const erring = cell(clips, "v/x");
    await erring.c.click();
    players.at(-1)?.error?.();
    expect(toasts.at(-1)).toBe("语音播放失败");
    expect(erring.c.state.phase).toBe("waiting");
  });

  it("unmounting stops playback", async () => {
    const clips = new VoiceClips(deps);
    const { c } = cell(clips);
    await c.click();
    c.dispose();
    expect(players[0]?.stopped).toBe(true);
  });
});

describe("VideoSources", () => {
  it("fetches a clip once, as a video/mp4 object address; a failure is tried again", async () => {
    const fetchBase64 = vi.fn(async () => encodeBase64(new Uint8Array([1, 2, 3])));
    const blobs: Blob[] = [];
    const videos = new VideoSources({
      fetchBase64,
      fileURL: (p) => `https://chat.example/${p}`,
      createObjectURL: (blob) => {
        blobs.push(blob);
        return `blob:${blobs.length}`;
      },
      revokeObjectURL: () => {},
    });
    expect(await Promise.all([videos.source("v.mp4"), videos.source("v.mp4")])).toEqual([
      "blob:1",
      "blob:1",
    ]);
    expect(fetchBase64).toHaveBeenCalledTimes(1);
    expect(fetchBase64).toHaveBeenCalledWith("https://chat.example/v.mp4");
    expect(blobs[0]?.type).toBe("video/mp4");
    fetchBase64.mockRejectedValueOnce(new Error("down"));
    expect(await videos.source("w.mp4")).toBeUndefined();
    await Promise.resolve();
    expect(await videos.source("w.mp4")).toBe("blob:2");
    expect(await videos.source("")).toBeUndefined();
  });
});

describe("VideoSources' bound", () => {
  it("keeps the most recently used clips; one that leaves is revoked once no cell shows it", async () => {
    const fetchBase64 = vi.fn(async (url: string) => encodeBase64(new TextEncoder().encode(url)));
    const revoked: string[] = [];
    let made = 0;
    const videos = new VideoSources(
      {
        fetchBase64,
        fileURL: (p) => p,
        createObjectURL: () => `blob:${++made}`,
        revokeObjectURL: (url) => revoked.push(url),
      },
      2,
    );
    const a = await videos.source("a.mp4");
    const stopShowingA = videos.show(a as string);
    await videos.source("b.mp4");
    await videos.source("a.mp4");
    await videos.source("c.mp4");
    await Promise.resolve();
    // b was the least recently used
    expect(revoked).toEqual(["blob:2"]);
    await videos.source("d.mp4");
    await Promise.resolve();
    // a left the cache while a cell showed it: revoked when the cell lets go
    expect(revoked).toEqual(["blob:2"]);
    expect(videos.cached("a.mp4")).toBeUndefined();
    stopShowingA();
    stopShowingA();
    expect(revoked).toEqual(["blob:2", "blob:1"]);
    expect(await videos.source("a.mp4")).toBe("blob:5");
    expect(fetchBase64).toHaveBeenCalledTimes(5);
  });
});

describe("ImageDownloadWatch", () => {
  it("queues once near the view and cancels only its own job on leaving or unmounting", () => {
    const queue = { enqueue: vi.fn(), cancel: vi.fn() };
    const watch = new ImageDownloadWatch(queue, "m1", () => ({ messageId: "m1" }));
    watch.nearView(false);
    expect(queue.cancel).not.toHaveBeenCalled();
    watch.nearView(true);
    watch.nearView(true);
    expect(queue.enqueue).toHaveBeenCalledTimes(1);
    watch.nearView(false);
    expect(queue.cancel).toHaveBeenCalledWith("m1");
    watch.nearView(true);
    watch.settled();
    watch.dispose();
    expect(queue.cancel).toHaveBeenCalledTimes(1);
    watch.nearView(true);
    watch.dispose();
    expect(queue.cancel).toHaveBeenCalledTimes(2);
  });
});
