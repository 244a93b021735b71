// What the bridge script's post costs the page beside JSON.stringify of the same message, in
// Node (the script run as the page bridge test runs it, the message handler a stand-in that
// keeps the text's length): a large image's bytes as `save_local_image` posts them (an array of
// numbers), a long text of emoji, one of lone surrogates, and a page of small objects such as a
// batch of messages. Goal: within 2.5x of JSON.stringify for every message whose surrogates are
// paired (the post adds one search of the text); every message, a text of lone surrogates too,
// linear in its size (the time per MB of one four times as long within 1.5x). The web view's
// engine is not Node's: compare versions in the same run. node bench/bridge/post_bench.mjs [MB] (4)

import { readFileSync } from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import vm from "node:vm";
import { median } from "../common/stats.mjs";

const root = path.resolve(
  path.dirname(fileURLToPath(import.meta.url)),
  "../..",
);
const RUNS = 5;
const megabytes = Number(process.argv[2] ?? 4);

function loadBridge() {
  const script = readFileSync(
    path.join(root, "src/platform/assets/page_bridge.js"),
    "utf8",
  )
    .replace("__VARNIK_LABEL__", JSON.stringify("main"))
    .replace("__VARNIK_API_BASE__", JSON.stringify(""))
    .replace("__VARNIK_GATEWAY_DEFAULT_TOKEN__", JSON.stringify(""))
    .replace("__VARNIK_BRIDGE_KEY__", JSON.stringify("k"))
    .replace("__VARNIK_RESTORED__", "false");
  const posted = { length: 0 };
  const window = {
    webkit: {
      messageHandlers: {
        varnik: { postMessage: (text) => (posted.length = text.length) },
      },
    },
    crypto: { getRandomValues: (bytes) => bytes.fill(1) },
  };
  vm.runInNewContext(script, { window });
  return { bridge: window.__VARNIK__, posted };
}

function timed(work) {
  const samples = [];
  for (let i = 0; i < RUNS; i++) {
    const start = performance.now();
    work();
    samples.push(performance.now() - start);
  }
  return median(samples);
}

const { bridge, posted } = loadBridge();
const size = Math.round(megabytes * 1024 * 1024);
const cases = [
  [
    "image bytes",
    (n) => ({
      messageId: "m",
      bytes: Array.from({ length: n }, (_, i) => i & 255),
    }),
  ],
  ["emoji text", (n) => ({ content: "😀".repeat(n / 4) })],
  ["lone surrogates", (n) => ({ content: "a\ud83d".repeat(n / 4) })],
  [
    "small objects",
    (n) => ({
      messages: Array.from({ length: n / 64 }, (_, i) => ({
        id: String(i),
        seq: i,
        text: "一二",
      })),
    }),
  ],
];

console.log(
  `bridge post of ${megabytes} MB messages (median of ${RUNS}), beside JSON.stringify`,
);
for (const [name, make] of cases) {
  const message = make(size);
  const floor = timed(() => JSON.stringify(message));
  const post = timed(() => bridge.emit("bench", message));
  const longer = make(size * 4);
  const postLonger = timed(() => bridge.emit("bench", longer));
  console.log(
    `${name.padEnd(16)} post ${post.toFixed(1)} ms, JSON.stringify ${floor.toFixed(1)} ms ` +
      `(${(post / floor).toFixed(2)}x, goal 2.5x), ${posted.length} characters; ` +
      `4x as long: ${(postLonger / post / 4).toFixed(2)}x the time per MB (goal 1.5x)`,
  );
}
