// Texts cut inside an emoji through the real binary against the simulated chat service, signed
// in as Alice: a lone UTF-16 surrogate in one text of a burst, or in a peer's name, reaches the
// store as U+FFFD, and the messages that came with it are stored too and shown.

import assert from "node:assert/strict";
import { after, before, test } from "node:test";

import { startChatsim } from "../../tools/chatsim/testing.mjs";
import { defaultWorld, erin } from "./default_world.mjs";
import { waitFor } from "./harness.mjs";
import { openConversationShown } from "./session.mjs";
import { chatDbOf, queryChatDb, signedInApp, stopAll } from "./startup.mjs";
import { inPage } from "./windows.mjs";

// "Erin 🌸" cut after the first half of its emoji
const ERIN_NAME = "Erin \ud83c";
const ERIN_STORED = "Erin \ufffd";
let sim;
let app;

// The default world and Alice's friend Erin, whose name was cut inside an emoji.
function world() {
  const fixture = defaultWorld();
  fixture.users.push(erin(ERIN_NAME));
  fixture.friends.push({ uid: "u_alice", friend: "u_erin", remark: "" });
  // an earlier text: the conversation list at sign-in brings her name along
  fixture.messages.push({
    channel_id: "u_alice",
    channel_type: 1,
    from_uid: "u_erin",
    payload: { type: 1, content: "艾琳的问候" },
    timestamp: 1765000120,
    message_id: "9007199254740997",
  });
  return fixture;
}

before(async () => {
  sim = await startChatsim({ fixture: world() });
  app = await signedInApp(sim);
});

after(async () => {
  await stopAll({ app, sim });
});

// Rows of Alice's chat.db, or null while there are none (for waitFor).
function rowsOf(sql) {
  const rows = queryChatDb(chatDbOf(app.dataHome), sql);
  return rows.length ? rows : null;
}

async function acknowledged(messages) {
  await waitFor("every message acknowledged", async () => {
    const { recvacks } = await sim.control("GET", "recvacks?uid=u_alice");
    return messages.every((m) => recvacks.some((a) => a.message_id === m.message_id));
  });
}

// The texts the open conversation shows.
const shownTexts = () =>
  inPage(app, "main", `return document.querySelector("#viewport")?.textContent ?? "";`);

test("three texts in one WebSocket message, the middle one with a lone surrogate: all are stored, that one with U+FFFD, and shown", async () => {
  const texts = ["切开之前", "切开 \ud83d 之中", "切开之后"];
  const { messages } = await sim.control("POST", "deliver", {
    from_uid: "u_bob",
    channel_id: "u_alice",
    channel_type: 1,
    items: texts.map((text) => ({ text })),
  });
  assert.equal(messages.length, 3);
  await acknowledged(messages);
  const ids = messages.map((m) => `'${m.message_id}'`).join(",");
  const stored = await waitFor("the three texts in chat.db", () => {
    const rows = rowsOf(`select content from messages where id in (${ids}) order by message_seq`);
    return rows?.length === 3 ? rows : null;
  });
  assert.deepEqual(
    stored.map((r) => r.content),
    ["切开之前", "切开 \ufffd 之中", "切开之后"],
  );
  await openConversationShown(app, "u_bob", 1);
  await waitFor("the three texts shown", async () => {
    const shown = await shownTexts();
    return ["切开之前", "之中", "切开之后"].every((t) => shown.includes(t));
  });
});

test("a friend whose name was cut inside an emoji: their texts and their name are stored, and shown", async () => {
  const texts = ["艾琳的第一句", "艾琳的第二句"];
  const messages = [];
  for (const text of texts) {
    const record = await sim.control("POST", "messages", {
      from_uid: "u_erin",
      channel_id: "u_alice",
      channel_type: 1,
      text,
    });
    // the bare 64-bit id does not survive JSON.parse; its decimal twin does
    messages.push({ message_id: record.message_idstr });
  }
  await acknowledged(messages);
  const stored = await waitFor("Erin's texts in chat.db", () => {
    const rows = rowsOf(
      `select content from messages where conversation_id = '1_u_erin' order by message_seq`,
    );
    return rows?.length === texts.length ? rows : null;
  });
  assert.deepEqual(
    stored.map((r) => r.content),
    texts,
  );
  await waitFor("Erin's name in chat.db", () =>
    rowsOf(
      `select title from channel_infos where channel_id = 'u_erin' and channel_type = 1 and title = '${ERIN_STORED}'`,
    ),
  );
  await waitFor("Erin's conversation in the list, under her name", () =>
    inPage(
      app,
      "main",
      `const row = document.querySelector('[data-testid="conversation-row"][data-channel="u_erin-1"]');
       return !!row && row.querySelector('[data-testid="conversation-name"]').textContent.startsWith("Erin")
         && row.querySelector('[data-testid="conversation-digest"]').textContent.includes(arguments[0]);`,
      texts[1],
    ),
  );
  await openConversationShown(app, "u_erin", 1);
  await waitFor("Erin's texts shown", async () => {
    const shown = await shownTexts();
    return texts.every((t) => shown.includes(t));
  });
});
