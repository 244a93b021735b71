// The conversation screen through the real binary, beside the floor of the same rows as static
// HTML in the same web view:
//   - open: from the call that opens a conversation whose 30 newest rows are in the store until
//     those rows are laid out (floor: inserting the same 30 rows' HTML and laying it out);
//   - prepend: the largest movement of the rows in view while 30 older rows are paged in above a
//     window of 1,000 (floor: the browser's own scroll anchoring on the static copy);
//   - frames: frame times while scrolling through 1,000 mixed cells (floor: the static copy);
//   - ack: the message rows React renders again when the service acknowledges one send.
// The opening also prints when the screen (still without rows) was in the document, and the
// processor time the web processes' main threads spent on it beside the floor's: a figure of work
// that a machine loaded by other builds stretches far less than the wall clock.
// Goals: open < 100 ms; shift <= 0.5 px; p95 frame < 16.7 ms; one ack re-renders one row.
//   VARNIK_BIN=... node conversation_bench.mjs [runs] [settle ms before each opening]

import { startChatsim } from "../../tools/chatsim/testing.mjs";
import { waitFor, withTimeout, handleOf } from "../../tests/e2e/harness.mjs";
import { signedInApp, stopAll } from "../../tests/e2e/startup.mjs";
import { inPage, invokeFrom } from "../../tests/e2e/windows.mjs";
import {
  conversationFixture,
  rest,
  uploadMedia,
} from "../../tests/e2e/conversation_world.mjs";
import { appPid, pageThreadsCpuMs } from "../common/process_cpu.mjs";
import { median } from "../common/stats.mjs";

const runs = Number(process.argv[2] ?? 5);
// How long the previous conversation has been open before the measured one opens.
const settleMs = Number(process.argv[3] ?? 2000);
// "open" measures the opening only.
const only = process.argv[4] ?? "";
const GOALS = { openMs: 100, shiftPx: 0.5, p95FrameMs: 16.7, ackRows: 1 };

const fmt = (n, digits = 1) =>
  Number.isFinite(n) ? n.toFixed(digits) : String(n);

function fixture() {
  // more than a window of 1,000, so that older pages remain above it
  const world = conversationFixture(1300);
  const now = Math.floor(Date.now() / 1000);
  for (let i = 0; i < 60; i++) {
    const fromDave = i % 2 === 0;
    world.messages.push({
      channel_id: fromDave ? "u_alice" : "u_dave",
      channel_type: 1,
      from_uid: fromDave ? "u_dave" : "u_alice",
      payload: { type: 1, content: `戴夫的第 ${i + 1} 条消息` },
      timestamp: now - 4000 + i * 60,
    });
  }
  return world;
}

async function open(app, peer) {
  const [outcome, value] = await invokeFrom(
    app,
    "main",
    "activate_main_and_open",
    {
      channelId: peer,
      channelType: 1,
    },
  );
  if (outcome !== "ok") throw new Error(String(value));
  await waitFor(`the conversation with ${peer}`, () =>
    inPage(
      app,
      "main",
      `const c = document.querySelector('[data-testid="conversation"]');
       return !!c && c.dataset.channel === "1_${peer}" && document.querySelectorAll('#viewport [data-key]').length > 0;`,
    ),
  );
}

// Opening from the store: the time from the opening call until 30 rows of `peer` are laid out,
// and until the conversation's screen (still without rows) is in the document; beside them the
// moments the page noted on the way (the open event reaching the page, the stored page read, the
// rows committed before their layout), each the first of its name.
async function measureOpen(app, peer) {
  return inPage(
    app,
    "main",
    `const t0 = performance.now();
     window.__vnPhases = [];
     let screenMs;
     const done = new Promise((resolve) => {
       const check = () => {
         const c = document.querySelector('[data-testid="conversation"]');
         const ours = !!c && c.dataset.channel === "1_${peer}";
         if (ours && screenMs === undefined) screenMs = performance.now() - t0;
         const rows = document.querySelectorAll('#viewport [data-key]');
         if (ours && rows.length >= 30) {
           void document.getElementById("viewport").scrollHeight;
           const phases = {};
           for (const [name, at] of window.__vnPhases) phases[name] ??= at - t0;
           window.__vnPhases = undefined;
           resolve({ ms: performance.now() - t0, screenMs, phases });
           return true;
         }
         return false;
       };
       const observer = new MutationObserver(() => { if (check()) observer.disconnect(); });
       observer.observe(document.body, { childList: true, subtree: true });
     });
     await window.__VARNIK__.invoke("activate_main_and_open", { channelId: "${peer}", channelType: 1 });
     return await done;`,
  );
}

// The floor of opening: the same rows' HTML inserted into a fresh container and laid out.
function measureOpenFloor(app) {
  return inPage(
    app,
    "main",
    `const v = document.getElementById("viewport");
     const html = v.innerHTML;
     const host = document.createElement("div");
     host.style.cssText = "position:fixed;left:0;top:0;width:" + v.clientWidth + "px;height:" + v.clientHeight + "px;overflow:auto;visibility:hidden";
     const t0 = performance.now();
     host.innerHTML = html;
     document.body.appendChild(host);
     void host.scrollHeight;
     const ms = performance.now() - t0;
     host.remove();
     return ms;`,
  );
}

// Pages older messages in until the window holds `target` rows.
async function growWindow(app, target) {
  for (let i = 0; i < 80; i++) {
    const rows = await inPage(
      app,
      "main",
      `const v = document.getElementById("viewport");
       const before = v.querySelectorAll(":scope > div > [data-key]").length;
       if (before >= ${target}) return before;
       v.scrollTop = 600; v.dispatchEvent(new Event("scroll"));
       await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
       v.scrollTop = 100; v.dispatchEvent(new Event("scroll"));
       const t0 = performance.now();
       while (performance.now() - t0 < 3000) {
         await new Promise((r) => setTimeout(r, 30));
         if (v.querySelectorAll(":scope > div > [data-key]").length > before) break;
       }
       return v.querySelectorAll(":scope > div > [data-key]").length;`,
    );
    if (rows >= target) return rows;
  }
  throw new Error("the window did not grow");
}

// The largest movement of the visible rows while one older page is prepended.
function measurePrepend(app) {
  return inPage(
    app,
    "main",
    `const v = document.getElementById("viewport");
     const rowsOf = () => v.querySelectorAll(":scope > div > [data-key]");
     v.scrollTop = 700; v.dispatchEvent(new Event("scroll"));
     await new Promise((r) => setTimeout(r, 700));
     v.scrollTop = 300; v.dispatchEvent(new Event("scroll"));
     const box = v.getBoundingClientRect();
     const watched = [...rowsOf()].filter((r) => { const b = r.getBoundingClientRect(); return b.top >= box.top && b.bottom <= box.bottom; }).slice(0, 3);
     const tops = watched.map((r) => r.getBoundingClientRect().top);
     const before = rowsOf().length;
     let shift = 0, frames = 0, grown = false;
     const t0 = performance.now();
     while (performance.now() - t0 < 4000) {
       await new Promise((r) => requestAnimationFrame(r));
       watched.forEach((r, i) => { if (r.isConnected) shift = Math.max(shift, Math.abs(r.getBoundingClientRect().top - tops[i])); });
       if (!grown && rowsOf().length !== before) grown = true;
       if (grown && ++frames > 10) break;
     }
     return { shift, grown, rows: rowsOf().length };`,
  );
}

// The floor of the prepend: 30 static rows put above the static copy with scroll anchoring on.
function measurePrependFloor(app) {
  return inPage(
    app,
    "main",
    `const v = document.getElementById("viewport");
     const host = document.createElement("div");
     host.style.cssText = "position:fixed;left:0;top:0;width:" + v.clientWidth + "px;height:" + v.clientHeight + "px;overflow:auto;overflow-anchor:auto;z-index:-1";
     host.innerHTML = v.innerHTML;
     document.body.appendChild(host);
     const column = host.firstElementChild;
     const rows = [...column.querySelectorAll(":scope > [data-key]")];
     host.scrollTop = 300;
     await new Promise((r) => requestAnimationFrame(r));
     const box = host.getBoundingClientRect();
     const watched = rows.filter((r) => { const b = r.getBoundingClientRect(); return b.top >= box.top && b.bottom <= box.bottom; }).slice(0, 3);
     const tops = watched.map((r) => r.getBoundingClientRect().top);
     const extra = rows.slice(0, 30).map((r) => r.cloneNode(true));
     column.prepend(...extra);
     let shift = 0;
     for (let i = 0; i < 5; i++) {
       await new Promise((r) => requestAnimationFrame(r));
       watched.forEach((r, j) => { shift = Math.max(shift, Math.abs(r.getBoundingClientRect().top - tops[j])); });
     }
     host.remove();
     return shift;`,
  );
}

// Frame times while the list (or its static copy) scrolls from top to bottom, 40 px a frame.
function measureFrames(app, staticCopy) {
  return inPage(
    app,
    "main",
    `const v = document.getElementById("viewport");
     let target = v, host;
     if (${staticCopy}) {
       host = document.createElement("div");
       host.style.cssText = "position:fixed;left:" + v.getBoundingClientRect().left + "px;top:0;width:" + v.clientWidth + "px;height:" + v.clientHeight + "px;overflow:auto;z-index:50;background:var(--vn-bg-secondary)";
       host.innerHTML = v.innerHTML;
       document.body.appendChild(host);
       target = host;
     }
     target.scrollTop = 0;
     await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
     const deltas = [];
     let last = performance.now();
     const end = Math.min(target.scrollHeight - target.clientHeight, 40 * 600);
     const started = performance.now();
     while (target.scrollTop < end - 1 && performance.now() - started < 12000) {
       target.scrollTop += 40;
       await new Promise((r) => requestAnimationFrame(r));
       const now = performance.now();
       deltas.push(now - last);
       last = now;
     }
     host?.remove();
     deltas.sort((a, b) => a - b);
     const p = (q) => deltas[Math.min(deltas.length - 1, Math.floor(q * deltas.length))];
     return { frames: deltas.length, p50: p(0.5), p95: p(0.95), max: deltas[deltas.length - 1], rows: target.querySelectorAll("[data-key]").length };`,
  );
}

// Rows rendered again by one acknowledgement: counted from the moment the send shows its clock
// until it shows its tick (the service answers each SEND 1.5 s late).
async function measureAck(app, text) {
  const handle = await handleOf(app, "main");
  await withTimeout(app.driver.switchTo().window(handle), "switch to main");
  const box = await app.driver.findElement({
    css: '[data-testid="message-input"] textarea',
  });
  await box.sendKeys(text);
  await inPage(app, "main", `window.__vnRowRenders = 0; return true;`);
  await box.sendKeys("\uE007");
  const send = await waitFor("the send in the list, sending", () =>
    inPage(
      app,
      "main",
      `const row = [...document.querySelectorAll("#viewport [data-key]")].find((r) => r.textContent.includes(${JSON.stringify(text)}));
       if (!row || !row.querySelector('[aria-label="发送中"]')) return null;
       const n = window.__vnRowRenders; window.__vnRowRenders = 0; return n;`,
    ),
  );
  await waitFor("the acknowledgement", () =>
    inPage(
      app,
      "main",
      `const row = [...document.querySelectorAll("#viewport [data-key]")].find((r) => r.textContent.includes(${JSON.stringify(text)}));
       return !!row && !row.querySelector('[aria-label="发送中"]');`,
    ),
  );
  await new Promise((r) => setTimeout(r, 300));
  const ack = await inPage(
    app,
    "main",
    `const n = window.__vnRowRenders; window.__vnRowRenders = undefined; return n;`,
  );
  return { send, ack };
}

async function main() {
  const sim = await startChatsim({ fixture: fixture() });
  await uploadMedia(sim);
  for (const peer of ["u_carol", "u_dave"])
    await rest(sim, "PUT", "coversation/clearUnread", {
      channel_id: peer,
      channel_type: 1,
      unread: 0,
    });
  const app = await signedInApp(sim);
  try {
    // the first opening fills the store with Dave's newest page
    await open(app, "u_dave");
    await new Promise((r) => setTimeout(r, 1500));
    const opens = [];
    const screens = [];
    const phases = [];
    const floors = [];
    const cpu = { opens: [], floors: [] };
    const pid = appPid(app);
    // the processor time of the pages' threads over one measurement
    const timed = async (into, measure) => {
      const before = pageThreadsCpuMs(pid);
      const ms = await measure();
      into.push(pageThreadsCpuMs(pid) - before);
      return ms;
    };
    for (let i = 0; i < runs; i++) {
      await open(app, "u_bob");
      await new Promise((r) => setTimeout(r, settleMs));
      const opened = await timed(cpu.opens, () => measureOpen(app, "u_dave"));
      opens.push(opened.ms);
      screens.push(opened.screenMs);
      phases.push(opened.phases);
      await new Promise((r) => setTimeout(r, 500));
      floors.push(await timed(cpu.floors, () => measureOpenFloor(app)));
    }
    console.log(
      `open from 30 stored rows (${settleMs} ms after the previous opening): median ${fmt(median(opens))} ms (floor ${fmt(median(floors), 2)} ms static HTML, ${fmt(median(opens) / Math.max(median(floors), 0.01))}x), goal < ${GOALS.openMs} ms`,
    );
    console.log(
      `  of which the screen without its rows in the document: median ${fmt(median(screens))} ms`,
    );
    const names = ["open event", "stored page read", "rows committed"];
    console.log(
      `  the way there, medians: ${names.map((name) => `${name} ${fmt(median(phases.map((p) => p[name] ?? NaN)))} ms`).join(", ")}, laid out ${fmt(median(opens))} ms`,
    );
    console.log(
      `  processor time of the pages' threads: opening median ${fmt(median(cpu.opens))} ms, floor ${fmt(median(cpu.floors))} ms (both with the driver's call; a loaded machine stretches these less than the wall clock)`,
    );

    if (only === "open") return;
    await open(app, "u_carol");
    const rows = await growWindow(app, 1000);
    const shifts = [];
    for (let i = 0; i < runs; i++) {
      const outcome = await measurePrepend(app);
      if (outcome.grown) shifts.push(outcome.shift);
    }
    const floorShift = await measurePrependFloor(app);
    console.log(
      `prepend 30 to ${rows} rows: largest shift ${fmt(Math.max(...shifts), 2)} px over ${shifts.length} pages (floor ${fmt(floorShift, 2)} px, static HTML with the browser's anchoring), goal <= ${GOALS.shiftPx} px`,
    );

    const frames = await measureFrames(app, false);
    const floorFrames = await measureFrames(app, true);
    console.log(
      `scroll through ${frames.rows} mixed rows: p50 ${fmt(frames.p50)} ms, p95 ${fmt(frames.p95)} ms, max ${fmt(frames.max)} ms over ${frames.frames} frames (floor static HTML: p50 ${fmt(floorFrames.p50)} ms, p95 ${fmt(floorFrames.p95)} ms), goal p95 < ${GOALS.p95FrameMs} ms`,
    );

    await open(app, "u_bob");
    await new Promise((r) => setTimeout(r, 500));
    await sim.control("POST", "faults/delay_sendack", {
      uid: "u_alice",
      ms: 1500,
    });
    const acks = [];
    for (let i = 0; i < Math.min(runs, 3); i++)
      acks.push(await measureAck(app, `基准消息 ${i + 1}`));
    console.log(
      `one ack: ${acks.map((a) => a.ack).join(", ")} row renders (the send itself: ${acks.map((a) => a.send).join(", ")}), goal ${GOALS.ackRows}`,
    );
  } finally {
    await stopAll({ app, sim });
  }
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
