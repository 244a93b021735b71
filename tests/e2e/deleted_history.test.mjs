// A conversation whose newest messages the user deleted on another device, opened on a device
// whose store has none of them, through the real binary against the simulated chat service: the
// first page the service gives holds deleted messages only, and the conversation still shows the
// older messages and then a new message from the peer.

import assert from "node:assert/strict";
import { after, before, test } from "node:test";

import { startChatsim } from "../../tools/chatsim/testing.mjs";
import { waitFor } from "./harness.mjs";
import { openConversationShown } from "./session.mjs";
import { signedInApp, stopAll } from "./startup.mjs";
import { inPage } from "./windows.mjs";
import { rest } from "./conversation_world.mjs";

// Bob's texts after the fixture's two messages; Alice read them and deleted all but the first
// KEPT of them, more than one page (30) of the newest.
const SENT = 40;
const KEPT = 5;
const text = (i) => `第${i}条旧消息`;
let sim;
let app;

before(async () => {
  sim = await startChatsim();
  const records = [];
  for (let i = 1; i <= SENT; i++)
    records.push(
      await sim.control("POST", "messages", {
        from_uid: "u_bob",
        channel_id: "u_alice",
        channel_type: 1,
        text: text(i),
      }),
    );
  await rest(
    sim,
    "DELETE",
    "message",
    records.slice(KEPT).map((r) => ({
      message_id: r.message_idstr,
      channel_id: "u_bob",
      channel_type: 1,
      message_seq: r.message_seq,
    })),
  );
  // she has read them as well: the conversation opens at its end, not at a first unread one
  await rest(sim, "PUT", "coversation/clearUnread", {
    channel_id: "u_bob",
    channel_type: 1,
    unread: 0,
  });
  app = await signedInApp(sim);
});

after(() => stopAll({ app, sim }));

/** The texts of the conversation's rows. */
const rowTexts = () =>
  inPage(
    app,
    "main",
    `return [...document.querySelectorAll("#viewport [data-key]")].map((r) => r.textContent);`,
  );

/** Waits until a row shows `wanted`; answers the rows' texts then. */
async function rowsShowing(wanted) {
  let rows = [];
  await waitFor(`a row with "${wanted}"`, async () => {
    rows = await rowTexts();
    return rows.some((t) => t.includes(wanted));
  });
  return rows;
}

test("the newest messages all deleted: the older ones show, and then the peer's new one", async () => {
  await openConversationShown(app, "u_bob", 1);
  const rows = await rowsShowing(text(KEPT));
  for (const kept of ["你好 Bob", "你好 Alice", ...[1, 2, 3, 4, 5].map(text)])
    assert.ok(
      rows.some((t) => t.includes(kept)),
      `"${kept}" is shown: ${JSON.stringify(rows)}`,
    );
  for (let i = KEPT + 1; i <= SENT; i++)
    assert.ok(!rows.some((t) => t.includes(text(i))), `the deleted "${text(i)}" is not shown`);

  await sim.control("POST", "messages", {
    from_uid: "u_bob",
    channel_id: "u_alice",
    channel_type: 1,
    text: "鲍勃的新消息",
  });
  const after = await rowsShowing("鲍勃的新消息");
  assert.ok(
    after.some((t) => t.includes(text(KEPT))),
    "the older messages stay shown",
  );
});
