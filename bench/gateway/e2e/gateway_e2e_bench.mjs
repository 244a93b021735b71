// The gateway through the real binary, signed in against chatsim:
//   - sends: `count` POST /sendMessage calls (`concurrency` in flight) to u_bob; the rate is the
//     sends divided by the time from the first call until chatsim holds the last SEND (which it
//     answers with its SENDACK); the HTTP answers' own rate and the per-send time from the call
//     to chatsim's arrival stamp are shown beside it;
//   - receives: `recvs` messages that chatsim delivers (RECV) one at a time into g_team, where
//     u_alice is a member; the latency runs from the control call that injects the message to
//     its `onGroupMessage` frame on an authenticated WebSocket session of the gateway; then as
//     many again at 100/s without waiting for each frame.
// The link's send timer hands at most 5 SENDs to the socket every 100 ms, so the end-to-end
// send rate cannot pass 50/s whatever the gateway does; the burst line shows that pacing.
// Goals: at least 200 sends/s end to end; RECV → frame p99 under 50 ms.
//   VARNIK_BIN=... node gateway_e2e_bench.mjs [count] [concurrency] [recvs]

import { createRequire } from "node:module";

import { startChatsim } from "../../../tools/chatsim/testing.mjs";
import { freePort, waitFor } from "../../../tests/e2e/harness.mjs";
import { signedInApp, stopAll } from "../../../tests/e2e/startup.mjs";
import { inPage, invokeFrom } from "../../../tests/e2e/windows.mjs";
import { percentile } from "../../common/stats.mjs";

const WebSocket = createRequire(import.meta.url)("../../../tests/gateway/node_modules/ws");

const count = Number(process.argv[2] ?? 1000);
const concurrency = Number(process.argv[3] ?? 16);
const recvs = Number(process.argv[4] ?? 200);
const TOKEN = "bench-e2e-gateway-token-0123";
const GOAL_SENDS_PER_S = 200;
const GOAL_RECV_P99_MS = 50;

const summary = (values) =>
  `p50 ${percentile(values, 50).toFixed(1)} ms, p99 ${percentile(values, 99).toFixed(1)} ms, ` +
  `max ${Math.max(...values).toFixed(1)} ms`;

// An authenticated WebSocket session: every text frame goes to `onFrame` with its arrival time.
async function openSession(port, onFrame) {
  const socket = new WebSocket(`ws://127.0.0.1:${port}/ws`);
  await new Promise((resolve, reject) => {
    socket.once("open", resolve);
    socket.once("error", reject);
  });
  const authed = new Promise((resolve, reject) => {
    socket.on("message", (data) => {
      const at = performance.now();
      const frame = JSON.parse(data.toString("utf8"));
      if (frame.type === "response" && frame.requestId === "auth")
        return frame.success ? resolve() : reject(new Error(frame.error));
      onFrame(frame, at);
    });
  });
  socket.send(JSON.stringify({ type: "auth", request_id: "auth", token: TOKEN }));
  await authed;
  return socket;
}

async function sendOne(port, content) {
  const response = await fetch(`http://127.0.0.1:${port}/sendMessage`, {
    method: "POST",
    headers: { authorization: `Bearer ${TOKEN}`, "content-type": "application/json" },
    body: JSON.stringify({ targetType: "user", targetId: "u_bob", content }),
  });
  const body = await response.json();
  if (response.status !== 200 || !body.success)
    throw new Error(`send answered ${response.status}: ${JSON.stringify(body)}`);
  return body.data.clientMsgNo;
}

// Every SEND of u_alice at chatsim by client_msg_no.
async function sendsAtChatsim(sim) {
  const { sends } = await sim.control("GET", "received?uid=u_alice");
  return new Map(sends.map((s) => [s.client_msg_no, s]));
}

async function benchSends(sim, port) {
  const started = [];
  const answered = [];
  const numbers = [];
  let next = 0;
  const t0 = Date.now();
  const workers = Array.from({ length: concurrency }, async () => {
    while (next < count) {
      const i = next++;
      started[i] = Date.now();
      numbers[i] = await sendOne(port, `基准发送 ${i}`);
      answered[i] = Date.now();
    }
  });
  await Promise.all(workers);
  const tAnswered = Date.now();
  const arrived = await waitFor(
    `all ${count} SENDs at chatsim`,
    async () => {
      const sends = await sendsAtChatsim(sim);
      return numbers.every((n) => sends.has(n)) ? sends : null;
    },
    120000,
  );
  const ats = numbers.map((n) => arrived.get(n).at);
  const last = Math.max(...ats);
  const refused = numbers.filter((n) => arrived.get(n).reason_code !== 1).length;
  return {
    endToEnd: (count * 1000) / (last - t0),
    httpRate: (count * 1000) / (tAnswered - t0),
    answer: answered.map((a, i) => a - started[i]),
    toChatsim: ats.map((at, i) => at - started[i]),
    refused,
    bursts: bursts(ats),
  };
}

// SENDs that reach chatsim within 5 ms of each other count as one burst of the link.
function bursts(ats) {
  const sorted = [...ats].sort((a, b) => a - b);
  const groups = [[sorted[0]]];
  for (const at of sorted.slice(1)) {
    const group = groups[groups.length - 1];
    if (at - group[group.length - 1] <= 5) group.push(at);
    else groups.push([at]);
  }
  const gaps = groups.slice(1).map((g, i) => g[0] - groups[i][0]);
  return {
    count: groups.length,
    largest: Math.max(...groups.map((g) => g.length)),
    gap: gaps.length ? percentile(gaps, 50) : 0,
  };
}

async function benchRecvs(sim, waiting, n) {
  const latencies = [];
  const controlTimes = [];
  for (let i = 0; i < n; i++) {
    const text = `基准接收 ${i} ${Date.now()}`;
    const heard = new Promise((resolve) => waiting.set(text, resolve));
    const t0 = performance.now();
    await sim.control("POST", "messages", {
      from_uid: "u_bob",
      channel_id: "g_team",
      channel_type: 2,
      text,
    });
    controlTimes.push(performance.now() - t0);
    const at = await Promise.race([
      heard,
      new Promise((_, reject) =>
        setTimeout(() => reject(new Error(`no onGroupMessage for ${text}`)), 20000),
      ),
    ]);
    latencies.push(at - t0);
    await new Promise((r) => setTimeout(r, 10));
  }
  return { latencies, controlTimes };
}

// RECVs injected at `rate` per second without waiting for their frames.
async function benchPacedRecvs(sim, waiting, n, rate) {
  const heard = [];
  const t00 = performance.now();
  for (let i = 0; i < n; i++) {
    const due = t00 + (i * 1000) / rate;
    const wait = due - performance.now();
    if (wait > 0) await new Promise((r) => setTimeout(r, wait));
    const text = `基准连发 ${i} ${Date.now()}`;
    const t0 = performance.now();
    heard.push(new Promise((resolve) => waiting.set(text, (at) => resolve(at - t0))));
    sim.control("POST", "messages", {
      from_uid: "u_bob",
      channel_id: "g_team",
      channel_type: 2,
      text,
    });
  }
  return Promise.race([
    Promise.all(heard),
    new Promise((_, reject) =>
      setTimeout(() => reject(new Error("not every paced RECV reached the session")), 60000),
    ),
  ]);
}

async function main() {
  const sim = await startChatsim();
  const port = await freePort();
  let app;
  let session;
  try {
    app = await signedInApp(sim, {
      uid: "u_alice",
      extraEnv: { VARNIK_GATEWAY_ADDR: `127.0.0.1:${port}`, VARNIK_GATEWAY_TOKEN: TOKEN },
    });
    await waitFor("the gateway bridge of the main page", () =>
      inPage(app, "main", "return window.__VARNIK_GATEWAY_BRIDGE_READY__ === true;"),
    );
    const saved = await invokeFrom(app, "main", "save_gateway_settings", {
      settings: { enabled: true, bearerToken: TOKEN, bindAddr: `127.0.0.1:${port}` },
    });
    if (saved[0] !== "ok") throw new Error(`save_gateway_settings: ${saved[1]}`);

    const waiting = new Map();
    session = await openSession(port, (frame, at) => {
      if (frame.type !== "event" || frame.event !== "onGroupMessage") return;
      const resolve = waiting.get(frame.data?.content);
      if (resolve) {
        waiting.delete(frame.data.content);
        resolve(at);
      }
    });

    // warm-up: the first send and the first RECV pay for lazy set-up
    const first = await sendOne(port, "预热");
    await waitFor("the warm-up SEND at chatsim", async () =>
      (await sendsAtChatsim(sim)).has(first),
    );
    await benchRecvs(sim, waiting, 5);

    console.log(`gateway end to end (real binary, chatsim; shared machine)`);
    const sends = await benchSends(sim, port);
    console.log(
      `sends: ${count} POST /sendMessage, ${concurrency} in flight: ` +
        `${sends.endToEnd.toFixed(0)} sends/s until the last SEND is at chatsim ` +
        `(goal >= ${GOAL_SENDS_PER_S}: ${sends.endToEnd >= GOAL_SENDS_PER_S ? "met" : "NOT met"}), ` +
        `HTTP answers ${sends.httpRate.toFixed(0)}/s` +
        (sends.refused ? `, ${sends.refused} refused by chatsim` : ""),
    );
    console.log(`  call → HTTP answer: ${summary(sends.answer)}`);
    console.log(`  call → SEND at chatsim: ${summary(sends.toChatsim)}`);
    console.log(
      `  SENDs reached chatsim in ${sends.bursts.count} bursts of at most ${sends.bursts.largest}, ` +
        `${sends.bursts.gap.toFixed(0)} ms apart (median)`,
    );

    const { latencies, controlTimes } = await benchRecvs(sim, waiting, recvs);
    const p99 = percentile(latencies, 99);
    console.log(
      `receives: ${recvs} RECVs into g_team, one at a time: RECV → onGroupMessage ${summary(latencies)} ` +
        `(goal p99 < ${GOAL_RECV_P99_MS} ms: ${p99 < GOAL_RECV_P99_MS ? "met" : "NOT met"})`,
    );
    console.log(`  of which the control call itself: ${summary(controlTimes)}`);
    const paced = await benchPacedRecvs(sim, waiting, recvs, 100);
    console.log(`  ${recvs} RECVs at 100/s, not waiting: RECV → onGroupMessage ${summary(paced)}`);
  } finally {
    session?.close();
    await stopAll({ app, sim });
  }
}

main().then(
  () => process.exit(0),
  (error) => {
    console.error(error);
    process.exit(1);
  },
);
