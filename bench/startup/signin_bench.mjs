// Sign-in timings of the real binary against the simulated chat service, beside the floor of
// run_startup_bench.sh (a minimal GTK + WebKitGTK program showing one static page):
//   - process start to the QR code shown in the login window (the `user/loginuuid` answer
//     rendered; the page marks "login-qrcode-shown" when the code's image has loaded);
//   - the code's confirmation to the main window's IM link connected (as the service sees it).
// Goals: QR shown within 1.5x the floor; confirmation to connected under 1 s on loopback.
//   VARNIK_BIN=... STARTUP_PROBE=... STARTUP_FLOOR=... node signin_bench.mjs [runs]

import { spawnSync } from "node:child_process";

import { startChatsim } from "../../tools/chatsim/testing.mjs";
import { stopApp, waitFor } from "../../tests/e2e/harness.mjs";
import { launchApp } from "../../tests/e2e/startup.mjs";
import { inPage } from "../../tests/e2e/windows.mjs";
import { median } from "../common/stats.mjs";

const runs = Number(process.argv[2] ?? 5);
const { STARTUP_PROBE: probe, STARTUP_FLOOR: floor } = process.env;

// A loaded machine sometimes loses the floor's first window; it is tried up to three times.
function floorMs() {
  let stderr = "";
  for (let attempt = 0; attempt < 3; attempt++) {
    const run = spawnSync(probe, ["Startup Floor", floor], { encoding: "utf8" });
    const match = /ms=([\d.]+)/.exec(run.stdout);
    if (match) return Number(match[1]);
    stderr = run.stderr;
  }
  throw new Error(`the floor did not start: ${stderr}`);
}

async function connectedLinks(sim) {
  const answer = await fetch(`${sim.origin}/__sim/links`);
  return (await answer.json()).links.filter((l) => l.connected).length;
}

async function oneRun(sim) {
  await sim.control("POST", "reset", {});
  const app = await launchApp(sim);
  try {
    const shownAt = await waitFor("the QR code", () =>
      inPage(
        app,
        "login",
        `const mark = performance.getEntriesByName("login-qrcode-shown")[0];
         return mark ? performance.timeOrigin + mark.startTime : null;`,
      ),
    );
    const qrMs = shownAt - app.startedAt();
    const confirmedAt = performance.now();
    await sim.control("POST", "login/latest/confirm", { uid: "u_alice" });
    const deadline = confirmedAt + 20000;
    while ((await connectedLinks(sim)) === 0) {
      if (performance.now() > deadline) throw new Error("the IM link did not connect");
      await new Promise((resolve) => setTimeout(resolve, 2));
    }
    return { qrMs, connectMs: performance.now() - confirmedAt };
  } finally {
    await stopApp(app);
  }
}

const sim = await startChatsim();
try {
  floorMs(); // warm-up of both
  await oneRun(sim);
  const floors = [];
  const results = [];
  for (let i = 0; i < runs; i++) {
    floors.push(floorMs());
    results.push(await oneRun(sim));
  }
  const qr = median(results.map((r) => r.qrMs));
  const floorMedian = median(floors);
  const connect = median(results.map((r) => r.connectMs));
  console.log(`sign-in, median of ${runs} runs`);
  console.log(`${"start to QR code shown".padEnd(36)} ${qr.toFixed(1).padStart(8)} ms`);
  console.log(`${"floor (static page window shown)".padEnd(36)} ${floorMedian.toFixed(1).padStart(8)} ms`);
  console.log(`${"ratio (goal 1.5)".padEnd(36)} ${(qr / floorMedian).toFixed(2).padStart(8)}`);
  console.log(`${"confirmation to IM link connected".padEnd(36)} ${connect.toFixed(1).padStart(8)} ms (goal < 1000)`);
} finally {
  await sim.stop();
}
