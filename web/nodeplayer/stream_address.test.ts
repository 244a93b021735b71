import { describe, expect, it } from "vitest";
import { frameRect, streamKind } from "./stream_address";

describe("the demuxer of an address", () => {
  it.each([
    ["http://127.0.0.1:8080/live/a.flv", { kind: "flv" }],
    ["ws://127.0.0.1:8080/live/a.flv", { kind: "flv" }],
    ["wss://cdn/live/room", { kind: "flv" }],
    ["https://cdn/live/index.M3U8?token=1", { kind: "hls" }],
    ["http://cdn/live/a.ts", { kind: "mpegts" }],
    ["ws://cdn/live/a.m3u8", { unsupported: "HLS 不能经 WebSocket 播放" }],
    ["rtmp://cdn/live/room", { unsupported: "不支持的直播协议: rtmp" }],
    ["not an address", { unsupported: "无法识别的直播地址: not an address" }],
  ])("%s", (url, choice) => {
    expect(streamKind(url)).toEqual(choice);
  });
});

describe("where a frame is drawn", () => {
  const canvas = { width: 800, height: 600 };
  const wide = { width: 1600, height: 900 };
  it.each([
    [0, { x: 0, y: 0, width: 800, height: 600 }],
    [1, { x: 0, y: 75, width: 800, height: 450 }],
    [2, { x: -133.33333333333337, y: 0, width: 1066.6666666666667, height: 600 }],
  ])("scale mode %i", (mode, rect) => {
    const got = frameRect(mode, wide, canvas);
    for (const key of ["x", "y", "width", "height"] as const) {
      expect(got[key]).toBeCloseTo(rect[key]);
    }
  });
});
