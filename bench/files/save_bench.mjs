// Saving a received 50 MB file through the real binary: the time from the click on its card
// (the save dialog answering at once, as in the end-to-end runs) until the file is on disk,
// beside curl fetching the same address to a file; and the main page's longest event-loop
// block meanwhile. Goals: within 1.5× curl, no block above 50 ms.
//   VARNIK_BIN=... node save_bench.mjs [runs] [megabytes]

import { spawnSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";

import { waitFor } from "../../tests/e2e/harness.mjs";
import { openConversation } from "../../tests/e2e/session.mjs";
import { startSignedIn, stopAll } from "../../tests/e2e/startup.mjs";
import { inPage } from "../../tests/e2e/windows.mjs";
import { startProbe, stopProbe } from "../common/page_probe.mjs";
import { median } from "../common/stats.mjs";

const runs = Number(process.argv[2] ?? 3);
const size = Number(process.argv[3] ?? 50) * 1024 * 1024;
const GOAL_RATIO = 1.5;
const GOAL_BLOCK_MS = 50;

const work = fs.mkdtempSync(path.join(os.tmpdir(), "varnik-save-bench-"));
const answer = path.join(work, "save-dialog");

/** The time (Date.now()) at which `file` is first seen whole, polling every 2 ms. */
async function fileComplete(file, bytes, ms) {
  const deadline = Date.now() + ms;
  while (Date.now() < deadline) {
    const info = fs.statSync(file, { throwIfNoEntry: false });
    if (info && info.size === bytes) return Date.now();
    await new Promise((resolve) => setTimeout(resolve, 2));
  }
  throw new Error(`timed out waiting for ${file}`);
}

async function main() {
  const started = await startSignedIn({
    extraEnv: { VARNIK_TEST_SAVE_DIALOG: answer },
  });
  const { sim, app } = started;
  try {
    const put = await sim.control("POST", "files", { name: "big.bin", size });
    await sim.control("POST", "messages", {
      from_uid: "u_bob",
      channel_id: "u_alice",
      channel_type: 1,
      payload: { type: 8, name: "big.bin", size, url: put.path },
    });
    await openConversation(app, "u_bob", 1);
    await waitFor("the file card", () =>
      inPage(
        app,
        "main",
        `return !!document.querySelector('[data-testid="file-card"]');`,
      ),
    );
    const address = `${sim.base}${put.path}?filename=big.bin`;
    const saves = [];
    const curls = [];
    const blocks = [];
    const idle = [];
    for (let run = 0; run < runs; run++) {
      const target = path.join(work, `saved-${run}.bin`);
      fs.writeFileSync(answer, `${target}\n`);
      // The floor of the block: the idle page's worst late tick over a like time.
      await startProbe(app);
      await new Promise((resolve) => setTimeout(resolve, 600));
      const still = await stopProbe(app);
      idle.push(Math.max(still.worstLate, still.longest));
      await startProbe(app);
      await new Promise((resolve) => setTimeout(resolve, 300));
      // The page stamps the click itself (the same clock as ours), so the WebDriver round trip
      // is not counted; the file is watched closely rather than at the harness's 100 ms pace.
      const clickedAt = await inPage(
        app,
        "main",
        `const at = Date.now(); document.querySelector('[data-testid="file-card"]').click(); return at;`,
      );
      const savedAt = await fileComplete(target, size, 120000);
      saves.push(savedAt - clickedAt);
      const probe = await stopProbe(app);
      blocks.push(Math.max(probe.worstLate, probe.longest));
      fs.rmSync(target);

      const out = path.join(work, `curl-${run}.bin`);
      const c0 = performance.now();
      const curl = spawnSync("curl", [
        "-s",
        "-o",
        out,
        "-H",
        "token: token-alice",
        address,
      ]);
      curls.push(performance.now() - c0);
      if (curl.status !== 0 || fs.statSync(out).size !== size)
        throw new Error("curl failed");
      fs.rmSync(out);
      await new Promise((resolve) => setTimeout(resolve, 1500));
    }
    const save = median(saves);
    const floor = median(curls);
    console.log(
      `save of ${size / 1024 / 1024} MB: ${save.toFixed(0)} ms (median of ${runs}); curl ${floor.toFixed(0)} ms; ` +
        `ratio ${(save / floor).toFixed(2)} (goal ≤ ${GOAL_RATIO})`,
    );
    console.log(
      `longest page block during a save: ${Math.max(...blocks).toFixed(0)} ms (goal < ${GOAL_BLOCK_MS}); ` +
        `the idle page's over as long: ${Math.max(...idle).toFixed(0)} ms; ` +
        `per run: ${blocks.map((b) => b.toFixed(0)).join(" ")} (idle ${idle.map((b) => b.toFixed(0)).join(" ")})`,
    );
  } finally {
    await stopAll(started);
    fs.rmSync(work, { recursive: true, force: true });
  }
}

await main();
