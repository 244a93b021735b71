// What the main page's long tasks were, from its load through the sign-in and two bursts of
// incoming messages: needs a trace build of the page (the engine of the Linux build reports no
// long-task entries; the trace build's tracer records every task a callback of the page ran,
// with where it was scheduled):
//   VARNIK_TASK_TRACE=1 npm --prefix web run build && cmake --build --preset dev --target varnik
//   bench/e2e/run trace [burst after sign-in, ms: 1300] [count: 1000] [shortest task shown, ms: 10]
// Prints the tasks of the page's load and sign-in, then each burst's tasks: how many, their
// processor time together, the longest, and the kinds that took the most. Rebuild without the
// variable afterwards: the trace build is not the product.

import { startSignedIn, stopAll } from "../../tests/e2e/startup.mjs";
import { inPage } from "../../tests/e2e/windows.mjs";

const burstAfterMs = Number(process.argv[2] ?? 1300);
const count = Number(process.argv[3] ?? 1000);
const shownMs = Number(process.argv[4] ?? 10);
const BURSTS = 2;
const BURST_SPELL_MS = 1500;

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

/** "fn@varnik://app/assets/chunk-hash.js:12:3" -> "fn@chunk:12" */
function shortStack(where) {
  return where
    .replace(/@varnik:\/\/app\/assets\/([^/]+?)-[\w-]+\.js:(\d+):\d+/g, "@$1:$2")
    .split(" < ")
    .slice(0, 4)
    .join(" < ");
}

function line(task, origin) {
  return `  ${(task.at - origin).toFixed(0).padStart(6)} ms  ${task.ms.toFixed(0).padStart(3)} ms  ${
    task.kind
  }  ${shortStack(task.where)}`;
}

function summary(tasks) {
  const byKind = new Map();
  for (const task of tasks) {
    const key = `${task.kind}  ${shortStack(task.where)}`;
    const entry = byKind.get(key) ?? { n: 0, ms: 0, longest: 0 };
    entry.n += 1;
    entry.ms += task.ms;
    entry.longest = Math.max(entry.longest, task.ms);
    byKind.set(key, entry);
  }
  return [...byKind.entries()].sort((a, b) => b[1].ms - a[1].ms).slice(0, 6);
}

async function main() {
  const { sim, app } = await startSignedIn();
  try {
    const signedIn = await inPage(app, "main", "return performance.now();");
    if (!(await inPage(app, "main", "return Array.isArray(window.__taskTrace);"))) {
      throw new Error("not a trace build: build the page with VARNIK_TASK_TRACE=1 (see the header)");
    }
    const starts = [];
    await sleep(burstAfterMs);
    for (let burst = 0; burst < BURSTS; burst++) {
      starts.push(await inPage(app, "main", "return performance.now();"));
      await sim.control("POST", "flood", {
        from_uid: "u_bob",
        channel_id: "u_alice",
        channel_type: 1,
        count,
        text: `burst ${burst}`,
      });
      await sleep(BURST_SPELL_MS);
    }
    const end = await inPage(app, "main", "return performance.now();");
    const tasks = await inPage(app, "main", "return window.__taskTrace;");
    const spells = [
      [`the page's load and sign-in, until the first burst`, 0, starts[0]],
      ...starts.map((start, i) => [`burst ${i + 1} of ${count}`, start, starts[i + 1] ?? end]),
    ];
    console.log(`main page's tasks, times in ms after sign-in (${signedIn.toFixed(0)} ms after load)`);
    for (const [title, from, to] of spells) {
      const inSpell = tasks.filter((task) => task.at >= from && task.at < to);
      const total = inSpell.reduce((sum, task) => sum + task.ms, 0);
      const longest = Math.max(0, ...inSpell.map((task) => task.ms));
      console.log(
        `${title}: ${inSpell.length} tasks, ${total.toFixed(0)} ms together, longest ${longest.toFixed(0)} ms`,
      );
      for (const task of inSpell.filter((t) => t.ms >= shownMs)) console.log(line(task, signedIn));
      for (const [key, { n, ms, longest: most }] of summary(inSpell)) {
        console.log(`    ${n} × ${ms.toFixed(0)} ms (longest ${most.toFixed(0)}): ${key}`);
      }
    }
  } finally {
    await stopAll({ app, sim });
  }
}

await main();
