// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { EngineEvents } from "./engines";

const opened: { kind: string; url: string; events: EngineEvents; destroyed: boolean }[] = [];
let missing: string | undefined;

vi.mock("./engines", () => ({
  mediaSourceMissing: () => missing,
  openEngine: (
    kind: string,
    url: string,
    _video: unknown,
    _buffer: number,
    events: EngineEvents,
  ) => {
    const engine = { kind, url, events, destroyed: false };
    opened.push(engine);
    return { destroy: () => (engine.destroyed = true) };
  },
}));

const { default: NodePlayer } = await import("./node_player");

function player() {
  const p = new NodePlayer();
  const seen: string[] = [];
  p.on("error", (reason) => seen.push(`error ${String(reason)}`));
  p.on("timeout", () => seen.push("timeout"));
  p.setTimeout(10);
  p.setAutoReconnect(true, 2);
  return { p, seen };
}

beforeEach(() => {
  vi.useFakeTimers({
    toFake: ["setTimeout", "setInterval", "clearTimeout", "clearInterval", "performance"],
  });
  vi.stubGlobal("requestAnimationFrame", () => 0);
  vi.stubGlobal("cancelAnimationFrame", () => {});
  vi.spyOn(HTMLMediaElement.prototype, "load").mockImplementation(() => {});
  opened.length = 0;
  missing = undefined;
});
afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

describe("the stream player", () => {
  it.each([
    ["http://127.0.0.1/live/a.flv", "flv"],
    ["wss://cdn/live/room", "flv"],
    ["https://cdn/live/index.m3u8", "hls"],
    ["http://cdn/live/a.ts", "mpegts"],
  ])("%s goes to the %s demuxer", (url, kind) => {
    player().p.start(url);
    expect(opened.map((e) => [e.kind, e.url])).toEqual([[kind, url]]);
  });

  it("a failure says why and connects again after the interval until stopped", () => {
    const { p, seen } = player();
    p.start("http://a/s.flv");
    opened[0]?.events.failed("NetworkError: HttpStatusCodeInvalid");
    expect(seen).toEqual(["error NetworkError: HttpStatusCodeInvalid"]);
    expect(opened[0]?.destroyed).toBe(true);
    vi.advanceTimersByTime(1999);
    expect(opened).toHaveLength(1);
    vi.advanceTimersByTime(1);
    expect(opened).toHaveLength(2);
    opened[1]?.events.ended();
    expect(seen.at(-1)).toBe("error 直播流已结束");
    p.stop();
    vi.advanceTimersByTime(10_000);
    expect(opened).toHaveLength(2);
  });

  it("no picture for the set time is a time-out, then a new connection", () => {
    const { p, seen } = player();
    p.start("http://a/s.flv");
    vi.advanceTimersByTime(9_000);
    expect(seen).toEqual([]);
    vi.advanceTimersByTime(1_500);
    expect(seen).toEqual(["timeout"]);
    vi.advanceTimersByTime(2_000);
    expect(opened).toHaveLength(2);
  });

  it.each([
    ["rtmp://cdn/live/room", undefined, "error 不支持的直播协议: rtmp"],
    [
      "http://a/s.flv",
      "此网页视图不支持 Media Source Extensions，无法播放直播流",
      "error 此网页视图不支持 Media Source Extensions，无法播放直播流",
    ],
  ])("%s without a way to play it is an error that is not retried", (url, noMse, expected) => {
    missing = noMse;
    const { p, seen } = player();
    p.start(url);
    vi.advanceTimersByTime(10_000);
    expect(seen).toEqual([expected]);
    expect(opened).toHaveLength(0);
  });
});
