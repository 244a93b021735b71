// A room of the real program receiving 50 chat and game messages a second from chatsim (other
// users' texts, a third of them bets with their answers, beside the running rounds), for three
// minutes one after the other: the longest block of the main page's event loop meanwhile (goal
// under 50 ms) beside the idle page's, and the main page's anonymous memory (the engine's heaps
// and the page's buffers; the web view offers the page no heap figure and no collection of its
// own): the first minute fills the list, the engine's caches and its heaps' pools; the goal is
// flat after it, the last minute adding nothing. Then, as the floor, a minute with the lobby
// shown while the user stays inside the room. Each run also says how many ticks came over 50 ms
// late, how long the main page's thread waited for a processor, and how much of the machine's
// processor time the host of a virtual machine took ("steal"): on a shared host that, not the
// page, makes most long blocks.
// It needs the executable with the test-mode front end, whose rooms tab is on:
//   make app-testpage && bench/rooms/run live [seconds] [options]
// Options, to find where the memory goes:
//   --hide=part,...  parts of the room page kept out of layout and paint (display: none) while
//                    the stream runs: chat, chat-list, live, video, badge, countdown, roads,
//                    info, board, online
//   --rest=seconds   after the room page's minute, the memory sampled that long with no stream
//                    (what the engine gives back once the messages stop)
//   --only=room|lobby  one of the two runs
//   --repeat=n       the room page's minutes (3)
//   --every=seconds  the memory's sampling interval (10 s)
//   --memory-limit=MB  the web processes' memory limit (the app's test switch
//                    VARNIK_TEST_WEB_MEMORY_LIMIT_MB): past a third of it the engine drops its
//                    caches, past half it also collects and trims its heaps
//   --gl-threads=n   the threads of Mesa's software GL (llvmpipe: one a processor unless told),
//                    which composites the web view's frames where there is no GPU, as under
//                    Xvfb: how much they crowd the page's thread off the processors
//   --maps           the main page's mappings whose anonymous memory grew most over the stream
//   BENCH_PAGE_SCRIPT, BENCH_PAGE_REPORT  scripts run in the main page before the stream and
//                    after each run (its answer printed), to count what the page does meanwhile
//   --gc             the engine's collector logs each collection (JSC_logGC); the main page's
//                    heap after its last full collection and its size now are reported

import fs from "node:fs";

import { waitFor } from "../../tests/e2e/harness.mjs";
import { startSignedIn, stopAll } from "../../tests/e2e/startup.mjs";
import { inPage } from "../../tests/e2e/windows.mjs";
import { startProbe, stopProbe } from "../common/page_probe.mjs";
import {
  machineTicks,
  stolenShare,
  threadSchedMs,
} from "../common/process_cpu.mjs";

const RATE = 50;
const args = process.argv.slice(2);
const positional = args.filter((a) => !a.startsWith("--"));
const option = (name) =>
  args
    .find((a) => a === `--${name}` || a.startsWith(`--${name}=`))
    ?.replace(/^[^=]*=?/, "");
const SECONDS = Number(positional[0] ?? 60);
const REST = Number(option("rest") ?? 0);
const ONLY = option("only");
const GC_LOG = option("gc") !== undefined;
const EVERY = Number(option("every") ?? 10);
const MAPS = option("maps") !== undefined;
const REPEAT = Math.max(1, Number(option("repeat") ?? 3));
const MEMORY_LIMIT = option("memory-limit");
if (MEMORY_LIMIT) process.env.VARNIK_TEST_WEB_MEMORY_LIMIT_MB = MEMORY_LIMIT;
const GL_THREADS = option("gl-threads");
if (GL_THREADS) process.env.LP_NUM_THREADS = GL_THREADS;

// The room page's parts that --hide takes out of layout and paint.
const PARTS = {
  chat: '[data-testid="room-chat"]',
  "chat-list": '[data-testid="room-chat"] [data-testid="virtuoso-scroller"]',
  live: '[data-testid="live-panel"]',
  video: '[data-testid="live-panel"] > :first-child',
  badge: '[data-testid="live-panel"] > :first-child .animate-pulse',
  countdown: '[data-testid="countdown"]',
  roads: '[data-testid="road-map"]',
  info: '[data-testid="live-panel"] > :nth-child(3), [data-testid="live-panel"] > :nth-child(4)',
  board: '[data-testid="live-panel"] > :nth-child(5)',
  online: '[data-testid="online-panel"]',
};
const HIDDEN = (option("hide") ?? "").split(",").filter(Boolean);
for (const part of HIDDEN)
  if (!PARTS[part])
    throw new Error(
      `--hide: no part ${part} (${Object.keys(PARTS).join(", ")})`,
    );
if (GC_LOG) process.env.JSC_logGC = "1";
const GOAL_BLOCK_MS = 50;
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// The main page's mappings with their resident anonymous memory (kB), by start address.
function anonMappings(app) {
  const pid = mainPagePid(app);
  const maps = new Map();
  if (!pid) return maps;
  let current;
  for (const line of fs
    .readFileSync(`/proc/${pid}/smaps`, "utf8")
    .split("\n")) {
    const head = /^([0-9a-f]+)-([0-9a-f]+) \S+ \S+ \S+ \S+\s*(.*)$/.exec(line);
    if (head) {
      const size = (parseInt(head[2], 16) - parseInt(head[1], 16)) / 1024;
      current = { name: head[3] || "[anon]", size, anon: 0 };
      maps.set(head[1], current);
      continue;
    }
    const anon = /^Anonymous:\s+(\d+) kB/.exec(line);
    if (anon && current) current.anon = Number(anon[1]);
  }
  return maps;
}

// glibc's malloc keeps its main heap in "[heap]" and each further arena in a mapping of its own
// at a 64 MB boundary; the engine's own allocators (JSC's heap, the DOM's and the renderer's
// pools) map elsewhere.
const ARENA = 64 * 1024 * 1024;
const isMallocArena = (start, m) =>
  m.name === "[heap]" ||
  (m.name === "[anon]" &&
    Number(BigInt(`0x${start}`) % BigInt(ARENA)) === 0 &&
    m.size * 1024 <= ARENA);

// How the anonymous memory grew between two readings: in glibc's malloc and elsewhere, and the
// mappings that grew most.
function grownMappings(before, after) {
  const grown = [];
  const total = { malloc: 0, other: 0 };
  for (const [start, m] of after) {
    const was = before.get(start)?.anon ?? 0;
    total[isMallocArena(start, m) ? "malloc" : "other"] += m.anon - was;
    if (m.anon - was > 1024)
      grown.push({ start, ...m, grew: m.anon - was, was });
  }
  for (const [start, m] of before)
    if (!after.has(start))
      total[isMallocArena(start, m) ? "malloc" : "other"] -= m.anon;
  grown.sort((a, b) => b.grew - a.grew);
  const mb = (kb) => (kb / 1024).toFixed(1);
  return [
    `    glibc malloc ${total.malloc >= 0 ? "+" : ""}${mb(total.malloc)} MB, elsewhere ${total.other >= 0 ? "+" : ""}${mb(total.other)} MB`,
    ...grown
      .slice(0, 8)
      .map(
        (m) =>
          `    ${m.start} ${m.name}${isMallocArena(m.start, m) ? " (malloc)" : ""} (${(m.size / 1024).toFixed(0)} MB mapped): ${mb(m.was)} → ${mb(m.anon)} MB`,
      ),
  ].join("\n");
}

// The app's web processes (those started with its data folder): pid, resident and anonymous kB.
function webProcesses(app) {
  const mark = `XDG_DATA_HOME=${app.env.XDG_DATA_HOME}`;
  const found = [];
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
      found.push({
        pid,
        rss: Number(/VmRSS:\s+(\d+)/.exec(status)?.[1] ?? 0),
        anon: Number(/RssAnon:\s+(\d+)/.exec(status)?.[1] ?? 0),
      });
    } catch {
      // gone meanwhile
    }
  }
  return found;
}

// The resident memory of the app's web processes: all of it, and the anonymous part (the
// engine's heaps and the page's buffers, not the mapped libraries) of the largest, the main
// page's (MB).
function webMemory(app) {
  const processes = webProcesses(app);
  const total = processes.reduce((sum, p) => sum + p.rss, 0);
  const anon = processes.reduce((max, p) => Math.max(max, p.anon), 0);
  return { total: total / 1024, anon: anon / 1024 };
}

const webProcessMb = (app) => webMemory(app).total;

// The main page's process: the app's web process with the most anonymous memory.
const mainPagePid = (app) =>
  webProcesses(app).reduce(
    (best, p) => (p.anon > (best?.anon ?? -1) ? p : best),
    undefined,
  )?.pid;

const page = (app, body, ...args) => inPage(app, "main", body, ...args);

const domNodes = (app) =>
  page(app, `return document.getElementsByTagName("*").length;`);

// The samples of a run: the main page's anonymous memory every EVERY seconds (MB).
async function sampled(app, seconds) {
  const anon = [];
  for (let s = 0; s < seconds; s += EVERY) {
    await sleep(Math.min(EVERY, seconds - s) * 1000);
    anon.push(webMemory(app).anon);
  }
  return anon;
}

// The main page's collector, read from the app's output when --gc is on: JSC logs every
// collection of every web process's heap; the main page's is the busiest. Its size after the
// last full collection (what the page's scripts and their DOM wrappers keep) and after the last
// collection of any kind, how many of each it ran, what the page allocated (each collection
// logs the bytes allocated since the one before, "ca=", with the memory its objects hold
// outside the heap) and the longest pause of a collection ("p=").
function collectorOf(log) {
  const heaps = new Map();
  const kinds = new Map();
  const heapOf = (id) => {
    if (!heaps.has(id))
      heaps.set(id, {
        full: 0,
        eden: 0,
        lastFull: NaN,
        last: NaN,
        fulls: [],
        allocated: 0,
        longestPause: 0,
      });
    return heaps.get(id);
  };
  for (const line of log.split("\n")) {
    for (const m of line.matchAll(
      /\[GC<(0x[0-9a-f]+)>: START M \d+kb => (\w+)Collection, ca=([\d.]+)kb/g,
    )) {
      kinds.set(m[1], m[2]);
      heapOf(m[1]).allocated += Number(m[3]) / 1024;
    }
    const end =
      /\[GC<(0x[0-9a-f]+)>: (?:START )?M .*=> (\d+)kb, p=([\d.]+)ms/.exec(line);
    if (!end) continue;
    const heap = heapOf(end[1]);
    const mb = Number(end[2]) / 1024;
    heap.longestPause = Math.max(heap.longestPause, Number(end[3]));
    if (kinds.get(end[1]) === "Full") {
      heap.full += 1;
      heap.lastFull = mb;
      heap.fulls.push(mb);
    } else heap.eden += 1;
    heap.last = mb;
  }
  return [...heaps.values()].sort(
    (a, b) => b.full + b.eden - (a.full + a.eden),
  )[0];
}

// At most a dozen of the values, evenly spread, the last one always.
function spread(values) {
  const step = Math.max(1, Math.ceil(values.length / 12));
  const shown = values.filter(
    (_, i) => i % step === 0 || i === values.length - 1,
  );
  return `${shown.map((v) => v.toFixed(0)).join(", ")}${step > 1 ? ` (every ${step}th)` : ""}`;
}

function collectorText(app, since) {
  if (!GC_LOG) return "";
  const heap = collectorOf(app.log().slice(since));
  if (!heap) return "; no collection logged";
  return (
    `; the page's JS heap: ${heap.eden} young and ${heap.full} full collections, ` +
    `after each full ${spread(heap.fulls) || "—"} MB, ` +
    `after the last ${heap.last.toFixed(0)} MB; allocated ${heap.allocated.toFixed(0)} MB ` +
    `(${((heap.allocated * 1024) / (RATE * SECONDS)).toFixed(1)} kB a message); ` +
    `longest collection pause ${heap.longestPause.toFixed(1)} ms`
  );
}

// Parts of the room page out of layout and paint (--hide).
function hideParts(app, parts) {
  const css = parts
    .map((p) => `${PARTS[p]} { display: none !important; }`)
    .join("\n");
  return page(
    app,
    `let style = document.getElementById("bench-hidden");
     if (!style) {
       style = document.createElement("style");
       style.id = "bench-hidden";
       document.head.appendChild(style);
     }
     style.textContent = arguments[0];
     return true;`,
    css,
  );
}

// The stream for SECONDS with the page's event-loop probe running and the page's memory taken
// every 10 s.
async function streamed(app, sim) {
  const before = webProcessMb(app);
  const anonBefore = webMemory(app).anon;
  const nodesBefore = await domNodes(app);
  const logFrom = app.log().length;
  const mapsBefore = MAPS ? anonMappings(app) : undefined;
  const pid = mainPagePid(app);
  await startProbe(app);
  const schedBefore = threadSchedMs(pid);
  const ticksBefore = machineTicks();
  await sim.control("POST", "rooms/room-1/stream", {
    rate: RATE,
    seconds: SECONDS,
  });
  const anon = await sampled(app, SECONDS);
  await sleep(1000);
  const probe = await stopProbe(app);
  const sched = threadSchedMs(pid);
  const stolen = stolenShare(ticksBefore, machineTicks());
  await sleep(2000);
  return {
    probe,
    machine: {
      stolen,
      run: sched.run - schedBefore.run,
      wait: sched.wait - schedBefore.wait,
    },
    before,
    after: webProcessMb(app),
    anonBefore,
    anon,
    anonAfter: webMemory(app).anon,
    nodes: [nodesBefore, await domNodes(app)],
    collector: collectorText(app, logFrom),
    maps: mapsBefore ? grownMappings(mapsBefore, anonMappings(app)) : "",
    pageReport: process.env.BENCH_PAGE_REPORT
      ? await page(app, process.env.BENCH_PAGE_REPORT)
      : undefined,
  };
}

function report(what, run, idle) {
  const {
    probe,
    before,
    after,
    anonBefore,
    anon,
    anonAfter,
    nodes,
    collector,
    machine,
  } = run;
  const block = Math.max(probe.worstLate, probe.longest);
  const mb = (list) => list.map((v) => v.toFixed(0)).join(", ");
  console.log(
    `${RATE} chat and game messages a second for ${SECONDS} s, ${what}: longest block ${block.toFixed(1)} ms ` +
      `(goal < ${GOAL_BLOCK_MS} ms; the idle page's ${idle.worstLate.toFixed(1)} ms; ` +
      `longtask ${probe.longtasks ? `${probe.longest.toFixed(1)} ms` : "not reported"}); ` +
      `main thread busy ${(probe.busy * 100).toFixed(0)}% (the idle page's ${(idle.busy * 100).toFixed(0)}%)`,
  );
  console.log(
    `  the main page's anonymous memory: ${anonBefore.toFixed(0)} MB before, every ${EVERY} s ${mb(anon)} MB, ` +
      `${anonAfter.toFixed(0)} MB after, +${(anonAfter - anonBefore).toFixed(0)} MB; ` +
      `the web processes' resident ${before.toFixed(0)} → ${after.toFixed(0)} MB; ` +
      `page elements ${nodes[0]} before, ${nodes[1]} after${collector}`,
  );
  console.log(
    `  ticks over 50 ms late: ${probe.over50}; the main page's thread ran ${(machine.run / 1000).toFixed(1)} s ` +
      `and waited ${(machine.wait / 1000).toFixed(1)} s for a processor; the host of this virtual machine ` +
      `took ${(machine.stolen * 100).toFixed(0)}% of its processors' time (steal: a thread on a stolen processor stands still)`,
  );
  if (run.maps) console.log(`  where it grew:\n${run.maps}`);
  if (run.pageReport !== undefined)
    console.log(`  the page's report: ${JSON.stringify(run.pageReport)}`);
}

// After the stream: the memory with nothing arriving, every 10 s for REST seconds.
async function rested(app, what, from) {
  if (REST > 0) {
    const logFrom = app.log().length;
    const anon = await sampled(app, REST);
    console.log(
      `  then ${REST} s with no stream (the rounds go on), ${what}: anonymous every ${EVERY} s ${anon.map((v) => v.toFixed(0)).join(", ")} MB ` +
        `(${(anon.at(-1) - from).toFixed(0)} MB beside the page before its first minute)${collectorText(app, logFrom)}`,
    );
  }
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
      rounds: (REPEAT + 1) * (Math.ceil((SECONDS + REST) / 25) + 1),
    });
    if (process.env.BENCH_PAGE_SCRIPT)
      await page(app, process.env.BENCH_PAGE_SCRIPT);
    if (ONLY !== "lobby") {
      if (HIDDEN.length > 0) await hideParts(app, HIDDEN);
      const start = webMemory(app).anon;
      const ends = [];
      for (let round = 1; round <= REPEAT; round += 1) {
        const shown = await streamed(app, sim);
        ends.push(shown.anonAfter);
        const which =
          REPEAT > 1 ? ` (${SECONDS} s, ${round} of ${REPEAT})` : "";
        report(
          (HIDDEN.length > 0
            ? `the room page shown without ${HIDDEN.join(", ")}`
            : "the room page shown") + which,
          shown,
          idle,
        );
        await rested(app, "the room page shown", start);
      }
      if (REPEAT > 1) {
        const last = ends.at(-1) - ends.at(-2);
        console.log(
          `the room page's anonymous memory: ${start.toFixed(0)} MB before, ${ends.map((e) => e.toFixed(0)).join(", ")} MB ` +
            `after each ${SECONDS} s; the last ${SECONDS} s ${last >= 0 ? "+" : ""}${last.toFixed(0)} MB (goal: flat after the first)`,
        );
      }
      if (ONLY === "room") return;
    }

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
    await rested(app, "the lobby shown", floor.anonBefore);
  } finally {
    // the app's whole output, for a closer look at the collector's lines
    if (process.env.BENCH_APP_LOG)
      fs.writeFileSync(process.env.BENCH_APP_LOG, app.log());
    await stopAll(started);
  }
}

await main();
