// The message input under load: Alice's conversation with Bob holds 1,000 messages, and the run
// measures in the main page
//   - keystroke to painted character: from the keydown's time stamp to the second animation
//     frame after the box's input event (the frame that shows the character), per key typed by
//     the driver; beside it the same measure in a bare text area of the same page (the floor);
//   - send to own message shown: from the Enter keydown to the frame after the message's row
//     appears in the list; beside it the same measure for a bare text area whose Enter appends a
//     row to a bare list in the same page (the floor), and for both the page's own work (the
//     keydown until the row is in the document).
// Under Xvfb every painted figure is bounded by the frame interval, which is printed first; the
// page's own work is what the application adds on top of it.
// Goals: keystroke p95 below 16 ms; own message shown p95 below 50 ms.
//   VARNIK_BIN=... node compose_bench.mjs [keys] [sends]

import { createRequire } from "node:module";

import { startChatsim } from "../../tools/chatsim/testing.mjs";
import { handleOf, waitFor, withTimeout } from "../../tests/e2e/harness.mjs";
import { signedInApp, stopAll } from "../../tests/e2e/startup.mjs";
import { inPage, invokeFrom } from "../../tests/e2e/windows.mjs";
import { percentile } from "../common/stats.mjs";

// the driver package lives with the end-to-end suite
const { By, Key } = createRequire(new URL("../../tests/e2e/", import.meta.url))(
  "selenium-webdriver",
);

const keys = Number(process.argv[2] ?? 200);
const sends = Number(process.argv[3] ?? 20);
const GOAL_KEY_P95_MS = 16;
const GOAL_SEND_MS = 50;

const KEY_PROBE = `
  const target = arguments[0] === "bare" ? document.getElementById("bench-bare")
    : document.querySelector('[data-testid="message-input"] textarea');
  const probe = (window.__keyProbe = { samples: [], work: [] });
  const channel = new MessageChannel();
  const onDown = () => { probe.down = performance.now(); };
  const onInput = () => {
    const start = probe.down;
    if (start === undefined) return;
    probe.down = undefined;
    // the page's own work: until a task after the input event (React has drawn the box by then)
    channel.port1.onmessage = () => probe.work.push(performance.now() - start);
    channel.port2.postMessage(0);
    requestAnimationFrame(() => requestAnimationFrame((t) => probe.samples.push(t - start)));
  };
  document.addEventListener("keydown", onDown, true);
  document.addEventListener("input", onInput, true);
  probe.stop = () => { document.removeEventListener("keydown", onDown, true); document.removeEventListener("input", onInput, true); };
  return !!target;`;

// Sends `sends` texts through the box that `box()` finds; per send the time from the Enter
// keydown to the frame after the text's row appears in the list `listId` (`shown`), and to the
// row being in the document (`work`).
async function sendMeasured(app, listId, box) {
  const shown = [];
  const work = [];
  for (let i = 0; i < sends; i++) {
    const text = `bench-send-${listId}-${i}`;
    await inPage(
      app,
      "main",
      `const [text, listId] = arguments;
       const probe = (window.__sendProbe = {});
       const onDown = (e) => {
         if (e.key !== "Enter") return;
         probe.down = performance.now();
         document.removeEventListener("keydown", onDown, true);
       };
       document.addEventListener("keydown", onDown, true);
       const list = document.getElementById(listId);
       const observer = new MutationObserver(() => {
         const row = [...list.querySelectorAll("[data-key]")].some((r) => r.textContent.includes(text));
         if (!row || probe.work !== undefined) return;
         observer.disconnect();
         probe.work = performance.now() - probe.down;
         requestAnimationFrame((t) => { probe.done = t - probe.down; });
       });
       observer.observe(list, { childList: true, subtree: true, characterData: true });`,
      text,
      listId,
    );
    await withTimeout((await box()).sendKeys(text, Key.ENTER), "send");
    const probe = await waitFor("the own message shown", () =>
      inPage(
        app,
        "main",
        `const p = window.__sendProbe; return p.done === undefined ? null : p;`,
      ),
    );
    shown.push(probe.done);
    work.push(probe.work);
  }
  return { shown, work };
}

async function typeMeasured(app, element, count) {
  const letters = "abcdefghijklmnopqrstuvwxyz ";
  for (let i = 0; i < count; i++) {
    await withTimeout(element.sendKeys(letters[i % letters.length]), "key");
  }
  await new Promise((r) => setTimeout(r, 100));
  return inPage(
    app,
    "main",
    `const p = window.__keyProbe; p.stop(); return p;`,
  );
}

const sim = await startChatsim();
let app;
try {
  await sim.control("POST", "flood", {
    from_uid: "u_bob",
    channel_id: "u_alice",
    channel_type: 1,
    count: 1000,
    text: "压测消息",
  });
  app = await signedInApp(sim);
  const [outcome, value] = await invokeFrom(
    app,
    "main",
    "activate_main_and_open",
    {
      channelId: "u_bob",
      channelType: 1,
    },
  );
  if (outcome !== "ok") throw new Error(String(value));
  await waitFor("the conversation with its rows", () =>
    inPage(
      app,
      "main",
      `return !!document.querySelector('[data-testid="message-input"] textarea') &&
         document.querySelectorAll('#viewport [data-key]').length > 10;`,
    ),
  );
  await new Promise((r) => setTimeout(r, 1500));
  const driver = app.driver;
  await driver.switchTo().window(await handleOf(app, "main"));

  // the floor: a bare text area in the same page
  await inPage(
    app,
    "main",
    `const t = document.createElement("textarea"); t.id = "bench-bare";
     t.style.cssText = "position:fixed;left:0;top:0;width:200px;height:40px;z-index:99";
     document.body.appendChild(t);`,
  );
  await inPage(app, "main", KEY_PROBE, "bare");
  const frames = await inPage(
    app,
    "main",
    `const times = [];
     await new Promise((done) => { const tick = (t) => { times.push(t); if (times.length < 61) requestAnimationFrame(tick); else done(); }; requestAnimationFrame(tick); });
     return (times[times.length - 1] - times[0]) / (times.length - 1);`,
  );
  const bareProbe = await typeMeasured(
    app,
    await driver.findElement(By.id("bench-bare")),
    keys,
  );
  const bare = bareProbe.samples;
  await inPage(app, "main", `document.getElementById("bench-bare").remove();`);

  await inPage(app, "main", KEY_PROBE, "input");
  const box = await driver.findElement(
    By.css('[data-testid="message-input"] textarea'),
  );
  const typedProbe = await typeMeasured(app, box, keys);
  const typed = typedProbe.samples;
  await withTimeout(
    box.sendKeys(Key.chord(Key.CONTROL, "a"), Key.BACK_SPACE),
    "clear",
  );

  // the floor of a send: a bare text area whose Enter appends a row to a bare list
  await inPage(
    app,
    "main",
    `const t = document.createElement("textarea"); t.id = "bench-bare";
     t.style.cssText = "position:fixed;left:0;top:0;width:200px;height:40px;z-index:99";
     const list = document.createElement("div"); list.id = "bench-bare-list";
     list.style.cssText = "position:fixed;left:0;top:40px;width:200px;height:200px;overflow:auto;z-index:99;background:#fff";
     t.addEventListener("keydown", (e) => {
       if (e.key !== "Enter") return;
       e.preventDefault();
       const row = document.createElement("div"); row.setAttribute("data-key", String(list.childElementCount));
       row.textContent = t.value; t.value = "";
       list.appendChild(row);
     });
     document.body.append(t, list);`,
  );
  const bareShown = await sendMeasured(app, "bench-bare-list", () =>
    driver.findElement(By.id("bench-bare")),
  );
  await inPage(
    app,
    "main",
    `document.getElementById("bench-bare").remove(); document.getElementById("bench-bare-list").remove();`,
  );
  const shown = await sendMeasured(app, "viewport", () =>
    driver.findElement(By.css('[data-testid="message-input"] textarea')),
  );

  const keyP95 = percentile(typed, 95);
  const bareP95 = percentile(bare, 95);
  const sendP95 = percentile(shown.shown, 95);
  const bareSendP95 = percentile(bareShown.shown, 95);
  const summary = (samples) =>
    `p50 ${percentile(samples, 50).toFixed(1)} ms, p95 ${percentile(samples, 95).toFixed(1)} ms`;
  console.log(`frame interval of the web view here: ${frames.toFixed(1)} ms`);
  console.log(
    `keystroke → page work done (n=${typedProbe.work.length}): p50 ${percentile(typedProbe.work, 50).toFixed(1)} ms, p95 ${percentile(typedProbe.work, 95).toFixed(1)} ms; bare text area p95 ${percentile(bareProbe.work, 95).toFixed(1)} ms`,
  );
  console.log(
    `keystroke → painted (n=${typed.length}): p50 ${percentile(typed, 50).toFixed(1)} ms, p95 ${keyP95.toFixed(1)} ms (goal < ${GOAL_KEY_P95_MS} ms)`,
  );
  console.log(
    `bare text area (floor, n=${bare.length}): p50 ${percentile(bare, 50).toFixed(1)} ms, p95 ${bareP95.toFixed(1)} ms; ratio p95 ${(keyP95 / bareP95).toFixed(2)}`,
  );
  console.log(
    `send → page work done (n=${shown.work.length}): ${summary(shown.work)}; bare list ${summary(bareShown.work)}`,
  );
  console.log(
    `send → own message shown (n=${shown.shown.length}): ${summary(shown.shown)} (goal p95 < ${GOAL_SEND_MS} ms)`,
  );
  console.log(
    `bare list (floor, n=${bareShown.shown.length}): ${summary(bareShown.shown)}; ratio p95 ${(sendP95 / bareSendP95).toFixed(2)}`,
  );
  console.log(
    `ratios to goals (p95): keystroke ${(keyP95 / GOAL_KEY_P95_MS).toFixed(2)}, send ${(sendP95 / GOAL_SEND_MS).toFixed(2)}`,
  );
} finally {
  await stopAll({ app, sim });
}
