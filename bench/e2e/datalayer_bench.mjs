// A burst of incoming messages through the real binary and its store: chatsim floods the
// signed-in user with `count` text messages in one go, and the run measures
//   - the time from the flood's start until every message is a row of the user's chat.db;
//   - the longest block of the main page's event loop meanwhile (a 5 ms interval's worst late
//     tick, and the longest "longtask" entry where the engine reports them).
//   - the processor time the web processes' main threads used meanwhile, and how long they
//     waited for a processor (a loaded machine's share of the blocks).
// Goals: 1,000 messages persisted within 2 s, no block above 50 ms.
//   VARNIK_BIN=... node datalayer_bench.mjs [runs] [count]

import { spawnSync } from "node:child_process";
import fs from "node:fs";

import { chatDbOf, startSignedIn, stopAll } from "../../tests/e2e/startup.mjs";
import { startProbe, stopProbe } from "../common/page_probe.mjs";
import { appPid, pageThreadsSchedMs } from "../common/process_cpu.mjs";
import { median } from "../common/stats.mjs";

const runs = Number(process.argv[2] ?? 3);
const count = Number(process.argv[3] ?? 1000);
const GOAL_PERSIST_MS = 2000;
const GOAL_BLOCK_MS = 50;

function storedCount(db) {
  if (!fs.existsSync(db)) return 0;
  const run = spawnSync("sqlite3", [db, "select count(*) from messages"], {
    encoding: "utf8",
  });
  return run.status === 0 ? Number(run.stdout.trim()) : 0;
}

async function main() {
  const { sim, app } = await startSignedIn();
  const db = chatDbOf(app.dataHome);
  try {
    // The probe's own floor: the same interval on the idle page for a second.
    await startProbe(app);
    await new Promise((resolve) => setTimeout(resolve, 1000));
    const idle = await stopProbe(app);
    console.log(
      `idle page: interval late ${idle.worstLate.toFixed(1)} ms at worst`,
    );
    const persisted = [];
    const blocks = [];
    const cpu = [];
    const pid = appPid(app);
    for (let run = 0; run < runs; run++) {
      const target = storedCount(db) + count;
      await startProbe(app);
      // let the probe settle before the burst
      await new Promise((resolve) => setTimeout(resolve, 300));
      const schedBefore = pageThreadsSchedMs(pid);
      const startedAt = performance.now();
      await sim.control("POST", "flood", {
        from_uid: "u_bob",
        channel_id: "u_alice",
        channel_type: 1,
        count,
        text: `burst ${run}`,
      });
      const floodedMs = performance.now() - startedAt;
      let stored = 0;
      while ((stored = storedCount(db)) < target) {
        if (performance.now() - startedAt > 60000) {
          throw new Error(
            `only ${stored - (target - count)} of ${count} persisted after 60 s`,
          );
        }
        await new Promise((resolve) => setTimeout(resolve, 10));
      }
      const persistMs = performance.now() - startedAt;
      // the page's last writes may still be running; a short quiet spell closes the probe
      await new Promise((resolve) => setTimeout(resolve, 300));
      const sched = pageThreadsSchedMs(pid);
      const probe = await stopProbe(app);
      const runMs = sched.run - schedBefore.run;
      const waitMs = sched.wait - schedBefore.wait;
      cpu.push(runMs);
      const blockMs = Math.max(probe.worstLate, probe.longest);
      persisted.push(persistMs);
      blocks.push(blockMs);
      console.log(
        `run ${run + 1}: ${count} persisted in ${persistMs.toFixed(0)} ms ` +
          `(flood call ${floodedMs.toFixed(0)} ms); longest block ${blockMs.toFixed(1)} ms ` +
          `(interval late ${probe.worstLate.toFixed(1)} ms, longtask ${
            probe.longtasks ? `${probe.longest.toFixed(1)} ms` : "not reported"
          }); page threads ${runMs.toFixed(0)} ms on the processor, ${waitMs.toFixed(0)} ms waiting for one`,
      );
    }
    const persistMedian = median(persisted);
    const sorted = [...blocks].sort((a, b) => a - b);
    console.log(
      `longest blocks: ${sorted.map((b) => b.toFixed(0)).join(", ")} ms; ` +
        `page threads' processor time median ${median(cpu).toFixed(0)} ms per burst`,
    );
    if (runs > 1) {
      // the first burst after sign-in meets the page's one-time work (what the first message
      // needs, what the sign-in still runs); later bursts show the steady receive path
      const later = blocks.slice(1);
      console.log(
        `first burst after sign-in: longest block ${blocks[0].toFixed(0)} ms, page threads ` +
          `${cpu[0].toFixed(0)} ms; later bursts: longest blocks median ${median(later).toFixed(0)} ms, ` +
          `worst ${Math.max(...later).toFixed(0)} ms, page threads median ${median(cpu.slice(1)).toFixed(0)} ms`,
      );
    }
    const worstBlock = Math.max(...blocks);
    console.log(
      `median persisted: ${persistMedian.toFixed(0)} ms (goal ${GOAL_PERSIST_MS} ms) ` +
        `${persistMedian <= GOAL_PERSIST_MS ? "ok" : "MISSED"}`,
    );
    console.log(
      `worst block: ${worstBlock.toFixed(1)} ms (goal ${GOAL_BLOCK_MS} ms) ` +
        `${worstBlock <= GOAL_BLOCK_MS ? "ok" : "MISSED"}`,
    );
  } finally {
    await stopAll({ app, sim });
  }
}

await main();
