// A conversation's catch-up page through the real binary and its store: the store holds one
// message of a conversation and the service `count` newer ones (delivered, then removed from
// chat.db, so the store is behind exactly as after a gap); opening the conversation serves its
// first page from the store and catches up one page in the background. The run measures the time
// from the open until every missing message is a row of chat.db again.
// Floor: the same page of `count` messages asked of chatsim's REST route directly from Node, plus
// `count` save_message calls from the page, each awaited before the next.
//   VARNIK_BIN=... node catchup_bench.mjs [runs] [count]    (bench/e2e/run catchup)

import { spawnSync } from "node:child_process";
import fs from "node:fs";

import { waitFor } from "../../tests/e2e/harness.mjs";
import { openConversation } from "../../tests/e2e/session.mjs";
import { chatDbOf, startSignedIn, stopAll } from "../../tests/e2e/startup.mjs";
import { inPage } from "../../tests/e2e/windows.mjs";
import { median } from "../common/stats.mjs";

const runs = Number(process.argv[2] ?? 3);
// One catch-up page holds up to 100 messages.
const count = Math.min(Number(process.argv[3] ?? 100), 100);
const LOGIN_TOKEN = "token-alice";

// The conversations the runs open, each once, with messages of the user herself: opening a
// conversation with unread messages locates its first unread one on the server instead of
// loading the first page from the store, so the runs keep their unread counts at 0.
const TARGETS = [
  { channelId: "u_carol", channelType: 1, conv: "1_u_carol" },
  { channelId: "u_dave", channelType: 1, conv: "1_u_dave" },
  { channelId: "g_empty", channelType: 2, conv: "2_g_empty" },
];

function sql(db, statement) {
  const run = spawnSync("sqlite3", [db, statement], { encoding: "utf8" });
  if (run.status !== 0) throw new Error(`sqlite3: ${run.stderr}`);
  return run.stdout.trim();
}

function storedAbove(db, conv, seq) {
  if (!fs.existsSync(db)) return 0;
  const run = spawnSync(
    "sqlite3",
    [
      db,
      `select count(*) from messages where conversation_id = '${conv}' and message_seq > ${seq}`,
    ],
    { encoding: "utf8" },
  );
  return run.status === 0 ? Number(run.stdout.trim()) : 0;
}

// The REST page the catch-up asks for, fetched from Node: its time in ms.
async function restPage(sim, target, startSeq) {
  const startedAt = performance.now();
  const answer = await fetch(`${sim.base}message/channel/sync`, {
    method: "POST",
    headers: { token: LOGIN_TOKEN, "content-type": "application/json" },
    body: JSON.stringify({
      channel_id: target.channelId,
      channel_type: target.channelType,
      start_message_seq: startSeq,
      end_message_seq: 0,
      limit: 100,
      pull_mode: 1,
    }),
  });
  const page = await answer.json();
  const elapsed = performance.now() - startedAt;
  if (page.messages?.length !== count)
    throw new Error(`the REST page held ${page.messages?.length}`);
  return elapsed;
}

// The page's own floor for a persisted page: `n` save_message calls, each awaited before the
// next (the catch-up persists one message after another), into a conversation of their own.
function sequentialSaves(app, n) {
  return inPage(
    app,
    "main",
    `const started = performance.now();
     for (let i = 0; i < arguments[0]; i++) {
       await window.__VARNIK__.invoke("save_message", { message: {
         id: "bench-floor-" + i, conversation_id: "1_bench_floor", sender_id: "u_alice",
         sender_name: null, content: "floor " + i, msg_type: "text", image_url: null,
         local_path: null, thumb_path: null, media_status: null,
         payload: JSON.stringify({ type: 1, content: "floor " + i }),
         created_at: Math.floor(Date.now() / 1000), client_msg_no: "bench-floor-" + i,
         message_seq: i + 1, status: 1 } });
     }
     return performance.now() - started;`,
    n,
  );
}

async function main() {
  if (runs > TARGETS.length)
    throw new Error(`at most ${TARGETS.length} runs (one conversation each)`);
  const { sim, app } = await startSignedIn();
  const db = chatDbOf(app.dataHome);
  try {
    const caughtUp = [];
    const floors = [];
    for (let run = 0; run < runs; run++) {
      const target = TARGETS[run];
      const anchor = await sim.control("POST", "messages", {
        from_uid: "u_alice",
        channel_id: target.channelId,
        channel_type: target.channelType,
        text: `catch-up anchor ${run}`,
      });
      const anchorSeq = anchor.message_seq;
      await waitFor(
        "the anchor in chat.db",
        () => storedAbove(db, target.conv, anchorSeq - 1) === 1,
      );
      await sim.control("POST", "flood", {
        from_uid: "u_alice",
        channel_id: target.channelId,
        channel_type: target.channelType,
        count,
        text: `catch-up ${run}`,
      });
      await waitFor(
        "the flood in chat.db",
        () => storedAbove(db, target.conv, anchorSeq) === count,
        60000,
      );
      // The store falls behind: only the anchor stays.
      sql(
        db,
        `delete from messages where conversation_id = '${target.conv}' and message_seq > ${anchorSeq}`,
      );
      floors.push(await restPage(sim, target, anchorSeq));

      const startedAt = performance.now();
      await openConversation(app, target.channelId, target.channelType);
      let stored = 0;
      let firstAt;
      while ((stored = storedAbove(db, target.conv, anchorSeq)) < count) {
        if (stored > 0) firstAt ??= performance.now() - startedAt;
        if (performance.now() - startedAt > 30000) {
          throw new Error(`only ${stored} of ${count} caught up after 30 s`);
        }
        await new Promise((resolve) => setTimeout(resolve, 5));
      }
      const elapsed = performance.now() - startedAt;
      caughtUp.push(elapsed);
      console.log(
        `run ${run + 1} (${target.conv}): ${count} messages caught up in ${elapsed.toFixed(0)} ms ` +
          `from the open (the first after ${(firstAt ?? elapsed).toFixed(0)} ms); ` +
          `the REST page alone ${floors[run].toFixed(0)} ms`,
      );
    }
    const saves = await sequentialSaves(app, count);
    sql(db, "delete from messages where conversation_id = '1_bench_floor'");
    const m = median(caughtUp);
    const f = median(floors);
    console.log(
      `median caught up: ${m.toFixed(0)} ms; floor: the REST page ${f.toFixed(0)} ms + ${count} ` +
        `save_message round trips one after another ${saves.toFixed(0)} ms; ratio ${(m / (f + saves)).toFixed(2)}`,
    );
  } finally {
    await stopAll({ app, sim });
  }
}

await main();
