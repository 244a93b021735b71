// A room of the real program receiving 50 chat and game messages a second for a minute from
// chatsim (other users' texts, a third of them bets with their answers, beside the running
// rounds): the longest block of the main page's event loop meanwhile (goal under 50 ms) beside
// the idle page's, and the web process's resident memory before and after the minute (goal:
// flat; the web view offers the page no heap figure and no collection of its own), with the room
// page shown and then, as the floor, with the lobby shown while the user stays inside the room.
// It needs the executable with the test-mode front end, whose rooms tab is on:
//   make app-testpage && bench/rooms/run live [seconds]

import fs from "node:fs";

import { waitFor } from "../../tests/e2e/harness.mjs";
import { startSignedIn, stopAll } from "../../tests/e2e/startup.mjs";
import { inPage } from "../../tests/e2e/windows.mjs";
import { startProbe, stopProbe } from "../common/page_probe.mjs";

const RATE = 50;
const SECONDS = Number(process.argv[2] ?? 60);
const GOAL_BLOCK_MS = 50;
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// The resident memory of the app's web processes (those started with its data folder): all of
// it, and the anonymous part (the engine's heaps and the page's buffers, not the mapped
// libraries) of the largest, the main page's.
function webProcessMb(app) {
  return webMemory(app).total;
}

function webMemory(app) {
  const mark = `XDG_DATA_HOME=${app.env.XDG_DATA_HOME}`;
  let kb = 0;
  let anonKb = 0;
  for (const pid of fs.readdirSync("/proc").filter((d) => /^\d+$/.test(d))) {
    try {
      if (
        !fs
          .readFileSync(`/proc/${pid}/comm`, "utf8")
          .startsWith("WebKitWebProces")
      )
        continue;
      if (
        !fs
          .readFileSync(`/proc/${pid}/environ`, "utf8")
          .split("\0")
          .includes(mark)
      )
        continue;
      const status = fs.readFileSync(`/proc/${pid}/status`, "utf8");
      kb += Number(/VmRSS:\s+(\d+)/.exec(status)?.[1] ?? 0);
      anonKb = Math.max(
        anonKb,
        Number(/RssAnon:\s+(\d+)/.exec(status)?.[1] ?? 0),
      );
    } catch {
      // gone meanwhile
    }
  }
  return { total: kb / 1024, anon: anonKb / 1024 };
}

const page = (app, body, ...args) => inPage(app, "main", body, ...args);

// The stream for SECONDS with the page's event-loop probe running and the web process's memory
// taken every 10 s.
const domNodes = (app) =>
  page(app, `return document.getElementsByTagName("*").length;`);

async function streamed(app, sim) {
  const before = webProcessMb(app);
  const anonBefore = webMemory(app).anon;
  const nodesBefore = await domNodes(app);
  await startProbe(app);
  await sim.control("POST", "rooms/room-1/stream", {
    rate: RATE,
    seconds: SECONDS,
  });
  const memory = [];
  for (let s = 0; s < SECONDS; s += 10) {
    await sleep(Math.min(10, SECONDS - s) * 1000);
    memory.push(webProcessMb(app).toFixed(0));
  }
  await sleep(1000);
  const probe = await stopProbe(app);
  await sleep(2000);
  return {
    probe,
    before,
    memory,
    after: webProcessMb(app),
    anon: [anonBefore, webMemory(app).anon],
    nodes: [nodesBefore, await domNodes(app)],
  };
}

function report(what, { probe, before, memory, after, anon, nodes }, idle) {
  const block = Math.max(probe.worstLate, probe.longest);
  console.log(
    `${RATE} chat and game messages a second for ${SECONDS} s, ${what}: longest block ${block.toFixed(1)} ms ` +
      `(goal < ${GOAL_BLOCK_MS} ms; the idle page's ${idle.worstLate.toFixed(1)} ms; ` +
      `longtask ${probe.longtasks ? `${probe.longest.toFixed(1)} ms` : "not reported"}); ` +
      `main thread busy ${(probe.busy * 100).toFixed(0)}% (the idle page's ${(idle.busy * 100).toFixed(0)}%)`,
  );
  console.log(
    `  web process resident memory: ${before.toFixed(0)} MB before, every 10 s ${memory.join(", ")} MB, ${after.toFixed(0)} MB after (goal: flat), the main page's anonymous ${anon[0].toFixed(0)} → ${anon[1].toFixed(0)} MB; page elements ${nodes[0]} before, ${nodes[1]} after`,
  );
}

async function main() {
  const started = await startSignedIn();
  const { sim, app } = started;
  try {
    await waitFor("the tab column", () =>
      page(
        app,
        `return !!document.querySelector('[data-testid="menu-avatar"]');`,
      ),
    );
    if (
      !(await page(
        app,
        `return !!document.querySelector('[data-testid="menu-rooms"]');`,
      ))
    )
      throw new Error(
        "no rooms tab: VARNIK_BIN must name the test-mode executable (make app-testpage)",
      );
    await sim.control("POST", "rooms/settings", {
      bettingSeconds: 20,
      stoppingSeconds: 3,
      secondMs: 1000,
      drawingMs: 1000,
    });
    await page(
      app,
      `document.querySelector('[data-testid="menu-rooms"]').click(); return true;`,
    );
    await waitFor("the lobby", () =>
      page(
        app,
        `return !!document.querySelector('[data-testid="room-card"][data-room="room-1"]');`,
      ),
    );
    await page(
      app,
      `document.querySelector('[data-testid="room-card"][data-room="room-1"] button').click(); return true;`,
    );
    await waitFor("the room page", () =>
      page(
        app,
        `return !!document.querySelector('[data-testid="room-chat"]');`,
      ),
    );
    await sleep(3000);

    await startProbe(app);
    await sleep(1000);
    const idle = await stopProbe(app);
    await sim.control("POST", "rooms/room-1/round", {
      rounds: 2 * (Math.ceil(SECONDS / 25) + 1),
    });
    const shown = await streamed(app, sim);
    report("the room page shown", shown, idle);

    // The floor: the same stream with the user inside the room but the lobby shown, so only the
    // IM client and the data layer take the messages.
    await page(
      app,
      `[...document.querySelectorAll("button")].find((b) => b.textContent.includes("大厅"))?.click(); return true;`,
    );
    await waitFor("the lobby again", () =>
      page(
        app,
        `return !!document.querySelector('[data-testid="rooms-lobby"]');`,
      ),
    );
    await sleep(1000);
    const entered = await fetch(`${sim.base}live/rooms/room-1/enter`, {
      method: "POST",
      headers: { token: "token-alice" },
    });
    if (!entered.ok)
      throw new Error(`entering from the side: ${entered.status}`);
    const floor = await streamed(app, sim);
    report("the lobby shown (the IM client and the store alone)", floor, idle);
  } finally {
    await stopAll(started);
  }
}

await main();
