import { describe, expect, it } from "vitest";
import { FlvFeed, type Viewer } from "../src/media/flv_feed.ts";

const HEADER = Buffer.from([0x46, 0x4c, 0x56, 1, 5, 0, 0, 0, 9, 0, 0, 0, 0]);

/** One FLV tag with its trailing PreviousTagSize. */
function tag(type: number, data: number[]): Buffer {
  const body = Buffer.from(data);
  const head = Buffer.alloc(11);
  head[0] = type;
  head.writeUIntBE(body.length, 1, 3);
  const size = Buffer.alloc(4);
  size.writeUInt32BE(11 + body.length);
  return Buffer.concat([head, body, size]);
}

const metadata = tag(18, [2, 0, 10]);
const avcConfig = tag(9, [0x17, 0, 1]);
const aacConfig = tag(8, [0xaf, 0, 0x12]);
const key = (n: number) => tag(9, [0x17, 1, n]);
const inter = (n: number) => tag(9, [0x27, 1, n]);
const sound = (n: number) => tag(8, [0xaf, 1, n]);

function viewer() {
  const got: Buffer[] = [];
  let ended = false;
  const v: Viewer = { write: (b) => got.push(Buffer.from(b)), end: () => (ended = true) };
  return { v, bytes: () => Buffer.concat(got), ended: () => ended };
}

describe("the live FLV feed", () => {
  it("a late viewer gets the header and set-up tags, then starts on a key frame", () => {
    const feed = new FlvFeed();
    const early = viewer();
    feed.add(early.v);
    const stream = Buffer.concat([HEADER, metadata, avcConfig, aacConfig, key(1), inter(2)]);
    // cut at awkward places: inside the header and inside a tag
    feed.push(stream.subarray(0, 5));
    feed.push(stream.subarray(5, 30));
    feed.push(stream.subarray(30));

    const late = viewer();
    feed.add(late.v);
    feed.push(Buffer.concat([inter(3), sound(4), key(5), sound(6)]));

    expect(early.bytes()).toEqual(
      Buffer.concat([
        HEADER,
        metadata,
        avcConfig,
        aacConfig,
        key(1),
        inter(2),
        inter(3),
        sound(4),
        key(5),
        sound(6),
      ]),
    );
    expect(late.bytes()).toEqual(
      Buffer.concat([HEADER, metadata, avcConfig, aacConfig, key(5), sound(6)]),
    );
  });

  it("ending the feed ends every viewer and a new encoder run starts clean", () => {
    const feed = new FlvFeed();
    const a = viewer();
    feed.add(a.v);
    feed.push(Buffer.concat([HEADER, avcConfig, key(1)]));
    feed.endAll();
    expect(a.ended()).toBe(true);
    expect(feed.viewerCount).toBe(0);
    const b = viewer();
    feed.add(b.v);
    expect(b.bytes().length).toBe(0);
    expect(() => feed.push(Buffer.from("not flv at all"))).toThrow("not an FLV stream");
  });
});
