// What the page bridge's answers cost the page that receives them, through the real binary: the
// main page calls store commands and awaits their answers, (a) one call at a time with a small
// answer (every answer a batch of its own, as each received message's save is), (b) 200 calls at
// once (the answers gather into a few batches), (c) one at a time with a page of 20 stored
// messages as the answer (a large value), (d) one event at a time that the page emits to itself
// (the request is an emit, the answer the event). For each: the web processes' main threads' processor
// time per answer, the main page's JS allocation per answer (from the engine's collector log:
// each collection logs what was allocated since the one before), the wall time per answer and
// the page's worst late 5 ms tick meanwhile.
// Floor: (e) the requests alone, the same count of emits to a window that does not exist, posted
// in bursts of 200 (read by the native side, answered with nothing).
//   VARNIK_BIN=... node bridge_bench.mjs [answers]     (bench/bridge/run [answers])

import { startSignedIn, stopAll } from "../../tests/e2e/startup.mjs";
import { inPage } from "../../tests/e2e/windows.mjs";
import { startProbe, stopProbe } from "../common/page_probe.mjs";
import { appPid, pageThreadsCpuMs } from "../common/process_cpu.mjs";

const ANSWERS = Number(process.argv[2] ?? 3000);
const BURST = 200;
const CONVERSATION = "1_bench_bridge";
const STORED = 20;
// One page call stays well inside the driver's script time-out.
const CHUNK = 500;

process.env.JSC_logGC = "1";

// kB the busiest heap allocated in the log's lines (the main page's: the other pages idle).
function allocatedKb(log) {
  const heaps = new Map();
  for (const m of log.matchAll(
    /\[GC<(0x[0-9a-f]+)>: START M \d+kb => \w+Collection, ca=([\d.]+)kb/g,
  )) {
    heaps.set(m[1], (heaps.get(m[1]) ?? 0) + Number(m[2]));
  }
  return Math.max(0, ...heaps.values());
}

const MODES = [
  {
    name: "one call at a time, small answer",
    body: `for (let i = 0; i < arguments[0]; i++)
             await window.__VARNIK__.invoke("get_last_message_seq", { conversationId: "${CONVERSATION}" });`,
  },
  {
    name: `${BURST} calls at once, small answers`,
    body: `for (let done = 0; done < arguments[0]; done += ${BURST}) {
             const calls = [];
             for (let i = 0; i < Math.min(${BURST}, arguments[0] - done); i++)
               calls.push(window.__VARNIK__.invoke("get_last_message_seq", { conversationId: "${CONVERSATION}" }));
             await Promise.all(calls);
           }`,
  },
  {
    name: `one call at a time, ${STORED} stored messages`,
    body: `for (let i = 0; i < arguments[0]; i++)
             await window.__VARNIK__.invoke("get_messages", { conversationId: "${CONVERSATION}", limit: ${STORED}, offset: 0 });`,
  },
  {
    name: "one event at a time to the page itself",
    body: `let arrived;
           const unlisten = window.__VARNIK__.listen("bench-bridge", () => arrived());
           for (let i = 0; i < arguments[0]; i++) {
             const delivered = new Promise((r) => (arrived = r));
             window.__VARNIK__.emitTo("main", "bench-bridge", { conversationId: "${CONVERSATION}", n: i });
             await delivered;
           }
           unlisten();`,
  },
  {
    name: `floor: the requests alone, ${BURST} emits at once`,
    body: `for (let done = 0; done < arguments[0]; done += ${BURST}) {
             for (let i = 0; i < Math.min(${BURST}, arguments[0] - done); i++)
               window.__VARNIK__.emitTo("nobody", "bench-bridge", { conversationId: "${CONVERSATION}" });
             await new Promise((r) => setTimeout(r, 0));
           }`,
  },
];

async function store(app) {
  for (let i = 0; i < STORED; i++) {
    await inPage(
      app,
      "main",
      `await window.__VARNIK__.invoke("save_message", { message: {
         id: "bench-bridge-" + arguments[0], conversation_id: "${CONVERSATION}", sender_id: "u_alice",
         sender_name: "Alice", content: "a stored message of the bench, number " + arguments[0],
         msg_type: "text", image_url: null, local_path: null, thumb_path: null, media_status: null,
         payload: JSON.stringify({ type: 1, content: "a stored message of the bench, number " + arguments[0],
                                   mention: { uids: ["u_bob", "u_carol"] }, extra: { n: arguments[0] } }),
         created_at: 1765000000 + arguments[0], client_msg_no: "bench-bridge-" + arguments[0],
         message_seq: arguments[0] + 1, status: 1 } });`,
      i,
    );
  }
}

async function measure(app, mode) {
  const pid = appPid(app);
  const logFrom = app.log().length;
  const cpuBefore = pageThreadsCpuMs(pid);
  await startProbe(app);
  const started = performance.now();
  for (let done = 0; done < ANSWERS; done += CHUNK) {
    await inPage(app, "main", mode.body, Math.min(CHUNK, ANSWERS - done));
  }
  const wall = performance.now() - started;
  const probe = await stopProbe(app);
  const cpu = pageThreadsCpuMs(pid) - cpuBefore;
  const allocated = allocatedKb(app.log().slice(logFrom));
  return { wall, cpu, allocated, worstLate: probe.worstLate };
}

async function main() {
  const { sim, app } = await startSignedIn();
  try {
    await store(app);
    // once through every mode first: the page's and the engine's one-time work
    for (const mode of MODES) await inPage(app, "main", mode.body, BURST);
    console.log(`bridge answers: ${ANSWERS} a mode, through the real binary`);
    for (const mode of MODES) {
      const { wall, cpu, allocated, worstLate } = await measure(app, mode);
      console.log(
        `  ${mode.name}: web main threads ${((cpu * 1000) / ANSWERS).toFixed(1)} µs an answer, ` +
          `JS allocated ${(allocated / ANSWERS).toFixed(2)} kB an answer, ` +
          `wall ${((wall * 1000) / ANSWERS).toFixed(0)} µs an answer, worst late tick ${worstLate.toFixed(1)} ms`,
      );
    }
  } finally {
    await stopAll({ app, sim });
  }
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
