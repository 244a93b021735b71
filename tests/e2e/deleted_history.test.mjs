// A conversation whose newest messages the user deleted on another device, opened on a device
// whose store has none of them, through the real binary against the simulated chat service: the
// first page the service gives holds deleted messages only, and the conversation still shows the
// older messages and then a new message from the peer. On the same new device, a message sent
// while a conversation's first page is still on its way follows the history that page brings,
// and the peer's messages that came while that page was on its way are shown beside it, before
// and after the send is acknowledged.

import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { By, Key } from "selenium-webdriver";

import { startChatsim } from "../../tools/chatsim/testing.mjs";
import { painted, screenshot, switchToWindow, waitFor, withTimeout } from "./harness.mjs";
import { openConversationShown } from "./session.mjs";
import { signedInApp, stopAll } from "./startup.mjs";
import { inPage, invokeFrom } from "./windows.mjs";
import { rest } from "./conversation_world.mjs";

// Bob's texts after the fixture's two messages; Alice read them and deleted all but the first
// KEPT of them, more than one page (30) of the newest.
const SENT = 40;
const KEPT = 5;
const text = (i) => `第${i}条旧消息`;
const carolText = (i) => `卡罗的第${i}条`;
const daveText = (i) => `戴夫的第${i}条`;
const daveMeanwhile = (i) => `戴夫在加载时说的第${i}条`;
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
  for (let i = 1; i <= 3; i++)
    await sim.control("POST", "messages", {
      from_uid: "u_carol",
      channel_id: "u_alice",
      channel_type: 1,
      text: carolText(i),
    });
  // Dave wrote to her as well; she deleted his newest ones too, and read the rest
  const daves = [];
  for (let i = 1; i <= SENT; i++)
    daves.push(
      await sim.control("POST", "messages", {
        from_uid: "u_dave",
        channel_id: "u_alice",
        channel_type: 1,
        text: daveText(i),
      }),
    );
  await rest(
    sim,
    "DELETE",
    "message",
    daves.slice(KEPT).map((r) => ({
      message_id: r.message_idstr,
      channel_id: "u_dave",
      channel_type: 1,
      message_seq: r.message_seq,
    })),
  );
  await rest(sim, "PUT", "coversation/clearUnread", {
    channel_id: "u_dave",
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

test("a message sent while the first page is on its way follows the history it brings", async () => {
  // the page comes after the send, and the send stays unconfirmed until well after the page
  await sim.control("POST", "faults/route_delay", { path: "message/channel/sync", ms: 3000 });
  await sim.control("POST", "faults/delay_sendack", { uid: "u_alice", ms: 10000 });
  try {
    await openConversationShown(
      app,
      "u_carol",
      1,
      `!!document.querySelector('[data-testid="message-input"] textarea')`,
    );
    const driver = await switchToWindow(app, "main");
    const box = await withTimeout(
      driver.findElement(By.css('[data-testid="message-input"] textarea')),
      "the input box",
    );
    await withTimeout(box.sendKeys("先说一句", Key.ENTER), "typing");
    const rows = await rowsShowing(carolText(3));
    assert.ok(rows.at(-1)?.includes("先说一句"), `the send is last: ${JSON.stringify(rows)}`);
    assert.ok(rows.findIndex((t) => t.includes(carolText(1))) < rows.length - 1);
  } finally {
    await sim.control("POST", "faults/route_delay", { path: "message/channel/sync", ms: 0 });
    await sim.control("POST", "faults/delay_sendack", { off: true });
  }
});

test("the peer's messages that came while the first page was on its way show beside a send made then", async () => {
  // each page is made at once and takes 3 s back: the first page is made before Dave's messages
  // of the load, and the send stays unconfirmed until well after the pages are in
  await sim.control("POST", "faults/route_delay", {
    path: "message/channel/sync",
    ms: 3000,
    after: true,
  });
  await sim.control("POST", "faults/delay_sendack", {
    uid: "u_alice",
    ms: 15000,
  });
  try {
    await openConversationShown(
      app,
      "u_dave",
      1,
      `!!document.querySelector('[data-testid="message-input"] textarea')`,
    );
    const driver = await switchToWindow(app, "main");
    const box = await withTimeout(
      driver.findElement(By.css('[data-testid="message-input"] textarea')),
      "the input box",
    );
    await withTimeout(box.sendKeys("抢先一句", Key.ENTER), "typing");
    await waitFor("the service to get the send", async () => {
      const { sends } = await sim.control("GET", "received?uid=u_alice");
      return sends.some((send) => JSON.stringify(send).includes("抢先一句"));
    });
    for (const i of [1, 2])
      await sim.control("POST", "messages", {
        from_uid: "u_dave",
        channel_id: "u_alice",
        channel_type: 1,
        text: daveMeanwhile(i),
      });
    const rows = await rowsShowing(daveMeanwhile(2));
    for (const wanted of [daveText(KEPT), "抢先一句", daveMeanwhile(1)])
      assert.ok(
        rows.some((t) => t.includes(wanted)),
        `"${wanted}" is shown: ${JSON.stringify(rows)}`,
      );
    await painted(app, "main");
    await screenshot(app, "main", "conversation-send-before-first-page");

    // acknowledged, the send has its sequence above Dave's two: they stay shown
    await waitFor(
      "the send acknowledged",
      async () => {
        const [outcome, stored] = await invokeFrom(app, "main", "get_messages", {
          conversationId: "1_u_dave",
          limit: 50,
          offset: 0,
        });
        return (
          outcome === "ok" &&
          stored.some((row) => JSON.stringify(row).includes("抢先一句") && row.message_seq > 0)
        );
      },
      30000,
    );
    const acknowledged = await rowTexts();
    for (const wanted of [daveMeanwhile(1), daveMeanwhile(2), "抢先一句"])
      assert.ok(
        acknowledged.some((t) => t.includes(wanted)),
        `"${wanted}" is still shown: ${JSON.stringify(acknowledged)}`,
      );
  } finally {
    await sim.control("POST", "faults/route_delay", {
      path: "message/channel/sync",
      ms: 0,
    });
    await sim.control("POST", "faults/delay_sendack", { off: true });
  }
});
