// Large Base64 bodies in Node: a 20 MiB video clip through the video sources and a 20 MiB REST
// body through the HTTP plug-in's fetch, each with a ticker running beside it. Prints the total
// time and the longest stretch the event loop was held (goal: none over 50 ms), beside the
// one-pass decode of the whole text (what a caller without slices would hold the loop for) and
// the ticker alone (what a busy machine takes from any process).

import { VideoSources } from "../../web/src/chat/cells/media/video_sources";
import { decodeBase64 } from "../../web/src/lib/base64";
import { MockNative } from "../../web/src/native/mock";
import { httpFetch } from "../../web/src/native/http";
import { median } from "../common/stats.mjs";

const SIZE = 20 * 1024 * 1024;
const GOAL_MS = 50;

const bytes = new Uint8Array(SIZE);
for (let i = 0; i < SIZE; i++) bytes[i] = (i * 131 + (i >>> 9)) & 0xff;
const text = Buffer.from(bytes).toString("base64");

/** Runs `work` with a zero-delay ticker beside it; the longest gap between ticks is the block. */
async function measured(
  work: () => Promise<unknown>,
): Promise<{ totalMs: number; blockMs: number }> {
  let last = performance.now();
  let blockMs = 0;
  let running = true;
  const tick = () => {
    const now = performance.now();
    blockMs = Math.max(blockMs, now - last);
    last = now;
    if (running) setImmediate(tick);
  };
  setImmediate(tick);
  const start = performance.now();
  await work();
  const totalMs = performance.now() - start;
  running = false;
  tick();
  return { totalMs, blockMs };
}

function line(name: string, r: { totalMs: number; blockMs: number }): boolean {
  const pass = r.blockMs <= GOAL_MS;
  console.log(
    `${name.padEnd(42)} total ${r.totalMs.toFixed(0).padStart(5)} ms   longest block ${r.blockMs
      .toFixed(1)
      .padStart(6)} ms   ${pass ? "ok" : `over ${GOAL_MS} ms`}`,
  );
  return pass;
}

function same(a: Uint8Array): void {
  if (!Buffer.from(a).equals(Buffer.from(bytes)))
    throw new Error("decoded bytes differ");
}

const mock = new MockNative("main");
(globalThis as { window?: unknown }).window = { __VARNIK__: mock.bridge };
mock.onPlugin("http", {
  fetch: () => ({
    status: 200,
    statusText: "OK",
    url: "https://chat.test/v1/x",
    headers: [],
    body: text,
  }),
});

let clip: Blob | undefined;
const videoDeps = {
  fetchBase64: async () => text,
  fileURL: (path: string) => path,
  createObjectURL: (blob: Blob) => {
    clip = blob;
    return "blob:clip";
  },
};

console.log(
  `Base64 bodies of ${SIZE / 1024 / 1024} MiB (${(text.length / 1024 / 1024).toFixed(1)} MiB of text)`,
);
type Run = { totalMs: number; blockMs: number };
const ROUNDS = 5;

/** The median of each figure over the rounds (the machine may be shared). */
function medianRun(runs: Run[]): Run {
  return {
    totalMs: median(runs.map((r) => r.totalMs)),
    blockMs: median(runs.map((r) => r.blockMs)),
  };
}

const idle: Run[] = [];
const reference: Run[] = [];
const video: Run[] = [];
const rest: Run[] = [];
for (let round = 0; round < ROUNDS; round++) {
  idle.push(
    await measured(() => new Promise((resolve) => setTimeout(resolve, 300))),
  );
  let whole: Uint8Array | undefined;
  reference.push(
    await measured(async () => {
      const r = decodeBase64(text);
      if (r.ok) whole = r.value;
    }),
  );
  let source: string | undefined;
  clip = undefined;
  const sources = new VideoSources(videoDeps);
  video.push(
    await measured(async () => {
      source = await sources.source("file/preview/clip.mp4");
    }),
  );
  let body: Uint8Array | undefined;
  rest.push(
    await measured(async () => {
      body = (await httpFetch({ url: "https://chat.test/v1/x", method: "GET" }))
        .body;
    }),
  );
  if (!whole || source !== "blob:clip" || !clip || !body)
    throw new Error("a decode failed");
  same(whole);
  same(new Uint8Array(await (clip as Blob).arrayBuffer()));
  same(body);
}
console.log(`median of ${ROUNDS} rounds:`);
line("nothing but the ticker, 300 ms (floor)", medianRun(idle));
const results = [
  line("whole text in one pass (reference)", medianRun(reference)),
  line("video clip (download_video answer)", medianRun(video)),
  line("REST body (http plug-in fetch)", medianRun(rest)),
];
// the reference is there to compare with; the two real paths must keep the loop free
process.exitCode = results[1] && results[2] ? 0 : 1;
