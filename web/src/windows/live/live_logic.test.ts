import { describe, expect, it } from "vitest";
import { liveQuery } from "../../chat/input/group_live/group_live";
import { isPlayableAddress, liveParams, liveSource } from "./live_address";
import { IDENTITY, dragTo, wheelZoom, type ViewTransform } from "./view_transform";

describe("live window parameters", () => {
  it.each([
    ["#/live?url=%20http%3A%2F%2Fa%2Fs.flv%20&title=%E9%A1%B9", "http://a/s.flv", "项"],
    ["#/live?url=x&title=%20%20%20", "x", "直播"],
    ["#/live?url=x", "x", "直播"],
    ["#/live", "", "直播"],
    // only the first "?" starts the query; the address keeps its own
    ["#/live?url=http%3A%2F%2Fa%2Fs.m3u8%3Fk%3D1&title=t", "http://a/s.m3u8?k=1", "t"],
  ])("%s", (hash, url, title) => {
    expect(liveParams(hash)).toEqual({ url, title });
  });

  it("round-trips the toolbar's query", () => {
    const url = "https://cdn/x.flv?a=1&b=2#f";
    expect(liveParams(`#/live?${liveQuery(url, "群 & 直播")}`)).toEqual({
      url,
      title: "群 & 直播",
    });
  });
});

describe("file or stream", () => {
  it.each([
    ["https://cdn.example/VIDEO.MP4?token=1", "file"],
    ["https://cdn.example/a.webm", "file"],
    ["https://cdn.example/a.mov#t=3", "file"],
    ["https://cdn.example/a.m4v", "file"],
    ["https://cdn.example/a.mp4x", "stream"],
    ["https://cdn.example/mp4/live.flv", "stream"],
    ["rtmp://cdn.example/live/room", "stream"],
    ["ws://cdn.example/live/room.flv", "stream"],
    ["https://cdn.example/live/index.m3u8", "stream"],
  ])("%s is a %s", (url, source) => {
    expect(liveSource(url)).toBe(source);
  });
});

describe("the addresses that are played", () => {
  it.each([
    ["http://a/s.flv", true],
    ["HTTPS://a/s.m3u8", true],
    ["ws://a/s", true],
    ["wss://a/s", true],
    ["rtmp://a/live", false],
    ["javascript:alert(1)", false],
    ["file:///etc/passwd", false],
    ["varnik-file://localhost/x.mp4", false],
    ["/relative/s.flv", false],
    ["", false],
  ])("%s → %s", (url, played) => {
    expect(isPlayableAddress(url)).toBe(played);
  });
});

describe("zoom and pan", () => {
  const box = { width: 800, height: 600 };
  const centre = { x: 0, y: 0 };
  const steps = (view: ViewTransform, deltas: number[], cursor = centre) =>
    deltas.reduce((v, d) => wheelZoom(v, d, cursor, box), view);

  it("three steps up give 1.728, and the scale stays within 1 and 5", () => {
    expect(steps(IDENTITY, [-1, -1, -1]).scale).toBeCloseTo(1.728, 10);
    expect(steps(IDENTITY, Array(20).fill(-1)).scale).toBe(5);
    expect(steps(IDENTITY, [1])).toEqual(IDENTITY);
  });

  it("one step down from 1.2 resets the picture", () => {
    const zoomed = wheelZoom(IDENTITY, -1, { x: 200, y: 100 }, box);
    expect(zoomed.tx).not.toBe(0);
    expect(wheelZoom(zoomed, 1, { x: -300, y: 50 }, box)).toEqual(IDENTITY);
  });

  it("zooms about the cursor: the point under it stays put", () => {
    const cursor = { x: 100, y: -60 };
    const before = { scale: 2, tx: 40, ty: 10 };
    const after = wheelZoom(before, -1, cursor, box);
    // the picture point under the cursor: (cursor - t) / scale
    expect((cursor.x - after.tx) / after.scale).toBeCloseTo((cursor.x - before.tx) / before.scale);
    expect((cursor.y - after.ty) / after.scale).toBeCloseTo((cursor.y - before.ty) / before.scale);
  });

  it("never moves an edge inside the container", () => {
    // zooming out at the far corner would pull the picture's edge inside: it stops at the edge
    const out = wheelZoom({ scale: 4, tx: 1200, ty: 900 }, 1, { x: 400, y: 300 }, box);
    expect(out.scale).toBeCloseTo(4 / 1.2);
    expect(out.tx).toBeCloseTo(((4 / 1.2 - 1) * 800) / 2);
    expect(out.ty).toBeCloseTo(((4 / 1.2 - 1) * 600) / 2);
    expect(dragTo({ scale: 2, tx: 0, ty: 0 }, { x: 1000, y: -1000 }, box)).toEqual({
      scale: 2,
      tx: 400,
      ty: -300,
    });
    expect(dragTo({ scale: 2, tx: 0, ty: 0 }, { x: -50, y: 20 }, box)).toEqual({
      scale: 2,
      tx: -50,
      ty: 20,
    });
  });

  it("a drag at scale 1 does nothing", () => {
    expect(dragTo(IDENTITY, { x: 50, y: 50 }, box)).toEqual(IDENTITY);
  });
});
