// The group record's stream address and the simulator's live streams (ffmpeg test patterns):
// HTTP-FLV with its file header, stopped and started by the control API, and the sample MP4.

import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { startChatsim, type RunningChatsim } from "../testing.mjs";
import { WebClient } from "./web_client.ts";

let sim: RunningChatsim;

beforeAll(async () => {
  sim = await startChatsim();
});
afterAll(async () => {
  await sim.stop();
});

/** The first `count` bytes of a stream, then the connection is dropped. */
async function firstBytes(url: string, count: number): Promise<{ status: number; bytes: Buffer }> {
  const abort = new AbortController();
  const r = await fetch(url, { signal: abort.signal });
  if (!r.ok || !r.body) return { status: r.status, bytes: Buffer.alloc(0) };
  const reader = r.body.getReader();
  let bytes = Buffer.alloc(0);
  while (bytes.length < count) {
    const { value, done } = await reader.read();
    if (done) break;
    bytes = Buffer.concat([bytes, Buffer.from(value)]);
  }
  abort.abort();
  return { status: r.status, bytes };
}

describe("group live", () => {
  it("the control API sets the group's video_url and tells its members", async () => {
    const bob = await WebClient.connect(sim.wsAddr, "u_bob", "token-bob");
    try {
      const set = (await sim.control("POST", "groups/g_team/video_url", {
        video_url: "{origin}/live/a.flv",
      })) as { video_url: string };
      expect(set.video_url).toBe(`${sim.origin}/live/a.flv`);
      const record = await fetch(`${sim.base}groups/g_team`, { headers: { token: "token-alice" } });
      expect(((await record.json()) as { video_url: string }).video_url).toBe(
        `${sim.origin}/live/a.flv`,
      );
      await bob.until(() =>
        bob.commands.some(
          (c) =>
            c.content?.cmd === "channelUpdate" &&
            (c.content.param as { channel_id?: string } | undefined)?.channel_id === "g_team",
        ),
      );
    } finally {
      bob.close();
    }
  });

  it("a stream plays as FLV, answers 404 while stopped, and plays again once started", async () => {
    const url = `${sim.origin}/live/a.flv`;
    const playing = await firstBytes(url, 64 * 1024);
    expect(playing.status).toBe(200);
    expect(playing.bytes.subarray(0, 3).toString("latin1")).toBe("FLV");
    expect(playing.bytes[4]).toBe(5); // audio and video

    await sim.control("POST", "live/a/stop");
    expect((await firstBytes(url, 1)).status).toBe(404);
    await sim.control("POST", "live/a/start");
    expect((await firstBytes(url, 13)).bytes.subarray(0, 3).toString("latin1")).toBe("FLV");
    expect((await firstBytes(`${sim.origin}/live/nope.flv`, 1)).status).toBe(404);
  });

  it("the sample MP4 answers byte ranges", async () => {
    const whole = await fetch(`${sim.origin}/media/sample.mp4`);
    const bytes = Buffer.from(await whole.arrayBuffer());
    expect(bytes.subarray(4, 8).toString("latin1")).toBe("ftyp");
    const part = await fetch(`${sim.origin}/media/sample.mp4`, { headers: { range: "bytes=4-7" } });
    expect(part.status).toBe(206);
    expect(part.headers.get("content-range")).toBe(`bytes 4-7/${bytes.length}`);
    expect(Buffer.from(await part.arrayBuffer()).toString("latin1")).toBe("ftyp");
  });
});
