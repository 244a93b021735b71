// A conversation whose every message arrived unread before sign-in (more than a page of them)
// opens at its first message, under the unread divider, not at its newest page; one with read
// messages before its unread ones opens at the last read one, the history divider below it.

import assert from "node:assert/strict";
import { after, before, test } from "node:test";

import { startChatsim } from "../../tools/chatsim/testing.mjs";
import { screenshot, waitFor } from "./harness.mjs";
import { signedInApp, stopAll } from "./startup.mjs";
import { openConversationShown } from "./session.mjs";
import { inPage } from "./windows.mjs";
import { rowKeys } from "./conversation_world.mjs";
import { defaultWorld } from "./default_world.mjs";

// peers whose conversation with Alice holds nothing but their unread messages
const CASES = [
  { peer: "u_carol", unread: 80 },
  { peer: "u_dave", unread: 150 },
];
let sim;
let app;
const keys = new Map();
// Bob's conversation already holds two messages, the first of them read
const BOB_UNREAD = 80;

before(async () => {
  sim = await startChatsim({ fixture: defaultWorld() });
  for (const { peer, unread } of CASES) {
    for (let i = 1; i <= unread; i++)
      await sim.control("POST", "messages", {
        from_uid: peer,
        channel_id: "u_alice",
        channel_type: 1,
        payload: { type: 1, content: `未读 ${peer} 第 ${i} 条` },
      });
    keys.set(peer, await rowKeys(sim, peer));
  }
  for (let i = 1; i <= BOB_UNREAD; i++)
    await sim.control("POST", "messages", {
      from_uid: "u_bob",
      channel_id: "u_alice",
      channel_type: 1,
      payload: { type: 1, content: `鲍勃的第 ${i} 条` },
    });
  keys.set("u_bob", await rowKeys(sim, "u_bob"));
  app = await signedInApp(sim);
  for (const { peer, unread } of CASES)
    await waitFor(`${peer}'s unread count in the conversation list`, () =>
      inPage(
        app,
        "main",
        `return document.querySelector('[data-channel="${peer}-1"] [data-testid="conversation-unread"]')
           ?.textContent === "${unread}";`,
      ),
    );
});

after(async () => {
  await stopAll({ app, sim });
});

// The rows in view with their tops relative to the list, and whether the unread divider shows.
function opened() {
  return inPage(
    app,
    "main",
    `const v = document.getElementById("viewport");
     const box = v.getBoundingClientRect();
     const visible = [...v.querySelectorAll(":scope > div > [data-key]")]
       .map((r) => ({ key: r.dataset.key, top: r.getBoundingClientRect().top - box.top, h: r.offsetHeight }))
       .filter((r) => r.top + r.h > 0 && r.top < box.height);
     return { visible, height: box.height, divider: v.textContent.includes("以下为新消息"),
              history: v.textContent.includes("以上为历史消息") };`,
  );
}

for (const { peer, unread } of CASES) {
  test(`${unread} unread of a new conversation open at the first of them, under the divider`, async () => {
    await openConversationShown(
      app,
      peer,
      1,
      `document.querySelectorAll('#viewport [data-key]').length > 0`,
    );
    const first = keys.get(peer).get(1);
    assert.ok(first, "the first message's key");
    const state = await waitFor(
      "the first unread message at the top of the list",
      async () => {
        const now = await opened();
        const row = now.visible.find((r) => r.key === first);
        return row && row.top < now.height / 3 ? now : null;
      },
    );
    assert.ok(state.divider, "the unread divider is shown");
    await screenshot(app, "main", `unread-opening-${unread}`);
  });
}

test("unread after read messages open at the last read one, the history divider below it", async () => {
  const bob = keys.get("u_bob");
  const last = Math.max(...bob.keys());
  await waitFor("Bob's unread count in the conversation list", () =>
    inPage(
      app,
      "main",
      `return document.querySelector('[data-channel="u_bob-1"] [data-testid="conversation-unread"]')
         ?.textContent === "${BOB_UNREAD + 1}";`,
    ),
  );
  await openConversationShown(
    app,
    "u_bob",
    1,
    `document.querySelectorAll('#viewport [data-key]').length > 0`,
  );
  const firstUnread = bob.get(last - BOB_UNREAD);
  const state = await waitFor("the first unread message in view", async () => {
    const now = await opened();
    return now.visible.some((r) => r.key === firstUnread) ? now : null;
  });
  assert.ok(state.history, "the history divider is shown");
  await screenshot(app, "main", "unread-opening-after-read");
});
