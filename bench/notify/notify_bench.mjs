// How soon a message from a peer shows its card in the notify window, through the real binary:
// with the main window hidden to the tray and the notify window hidden (no cards left), chatsim
// sends `count` messages one after another, and each one's time runs from just before chatsim is asked to send the RECV until the notify
// page paints the card (the first animation frame after the card entered its document).
// Reference, measured in the same run: the main page's own `push_notification` of a card
// until the notify page paints it (the native hop and the render alone, no IM link).
// Goal: every card within 200 ms of the RECV.
//   VARNIK_BIN=... node notify_bench.mjs [count]

import { waitFor } from "../../tests/e2e/harness.mjs";
import { startSignedIn, stopAll } from "../../tests/e2e/startup.mjs";
import { inPage, visibility } from "../../tests/e2e/windows.mjs";
import { median, percentile } from "../common/stats.mjs";

const count = Number(process.argv[2] ?? 30);
const GOAL_MS = 200;
// Cards shown first and not counted: the page's first renders and the sound's first load.
const WARM_UP = 3;

function summary(values) {
  return `median ${median(values)} ms, p95 ${percentile(values, 95)} ms, worst ${Math.max(...values)} ms`;
}

// Records, in the notify page, when each card with a marker in its text is painted.
function watchCards(app) {
  return inPage(
    app,
    "notify",
    `const painted = (window.__benchPainted = {});
     new MutationObserver((changes) => {
       const at = Date.now();
       for (const change of changes) {
         for (const node of change.addedNodes) {
           const text = node.textContent ?? "";
           const marker = /bench-\\w+-\\d+/.exec(text)?.[0];
           if (marker && !(marker in painted)) {
             painted[marker] = -1;
             requestAnimationFrame(() => (painted[marker] = Math.max(at, Date.now())));
           }
         }
       }
     }).observe(document.body, { childList: true, subtree: true });`,
  );
}

// Closes every card; the page then hides the notify window.
async function clearCards(app) {
  await inPage(
    app,
    "notify",
    `for (const button of document.querySelectorAll('button[aria-label="关闭"]')) button.click();`,
  );
  await waitFor(
    "the notify window hidden",
    async () => (await visibility(app, "notify")) === "hidden",
  );
}

function paintedAt(app, marker) {
  return waitFor(`the card ${marker}`, async () => {
    const at = await inPage(
      app,
      "notify",
      "return window.__benchPainted[arguments[0]] ?? -1;",
      marker,
    );
    return at > 0 ? at : null;
  });
}

async function main() {
  const { sim, app } = await startSignedIn();
  try {
    await inPage(app, "main", 'await window.__VARNIK__.window("hide");');
    await waitFor(
      "the main window hidden",
      async () => (await visibility(app, "main")) === "hidden",
    );
    await watchCards(app);

    const reference = [];
    for (let i = -WARM_UP; i < count; i++) {
      await clearCards(app);
      const marker = `bench-ref-${i + WARM_UP}`;
      const sentAt = await inPage(
        app,
        "main",
        `const at = Date.now();
         window.__VARNIK__.invoke("push_notification", { payload: {
           id: arguments[0], channelId: "u_bob", channelType: 1, title: "Bob", body: arguments[0],
           avatarText: "B", avatarColor: "#8B5CF6", fromUid: "u_bob", messageId: "" } });
         return at;`,
        marker,
      );
      const took = (await paintedAt(app, marker)) - sentAt;
      if (i >= 0) reference.push(took);
    }

    const latencies = [];
    for (let i = -WARM_UP; i < count; i++) {
      await clearCards(app);
      const marker = `bench-recv-${i + WARM_UP}`;
      const sentAt = Date.now();
      await sim.control("POST", "messages", {
        from_uid: i % 2 ? "u_bob" : "u_carol",
        channel_id: "u_alice",
        channel_type: 1,
        text: `${marker} 晚上一起吃饭吗`,
      });
      const took = (await paintedAt(app, marker)) - sentAt;
      if (i >= 0) latencies.push(took);
    }

    console.log(
      `reference (push_notification from the main page to a painted card): ${summary(reference)}`,
    );
    console.log(`RECV to a painted card: ${summary(latencies)}`);
    const ratio = median(latencies) / Math.max(1, median(reference));
    console.log(`ratio of the medians: ${ratio.toFixed(2)}`);
    const worst = Math.max(...latencies);
    console.log(
      `worst card: ${worst} ms (goal ${GOAL_MS} ms) ${worst <= GOAL_MS ? "ok" : "MISSED"}`,
    );
  } finally {
    await stopAll({ app, sim });
  }
}

await main();
