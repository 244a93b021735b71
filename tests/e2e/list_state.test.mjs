// The conversation list's state across a sign-in, through the real binary against the simulated
// chat service: a group the user muted and pinned is shown muted (the bell) and pinned (on top,
// the pin) from the first moment of the next sign-in, before the service has said anything about
// it, and a message in it then gives neither sound nor card; switched off again while the
// service is slow to give the group's information, the next sign-in shows neither flag. A
// conversation closed on another device stays closed: told by the service's command while
// signed in, or closed while this device was signed out, it comes back neither after a link
// drop nor at the next sign-ins; a chat opened on this device before any message is not taken
// for one closed elsewhere.

import assert from "node:assert/strict";
import { after, before, test } from "node:test";

import { startChatsim } from "../../tools/chatsim/testing.mjs";
import { inMainPage, screenshotBothThemes, waitFor } from "./harness.mjs";
import { openConversationShown, signInByQr } from "./session.mjs";
import { chatDbOf, lastingDataHome, launchApp, queryChatDb, stopAll } from "./startup.mjs";
import { inPage, openWindows, visibility } from "./windows.mjs";

const SLOW_MS = 40000;
const GROUP = "g_team-2";
let sim;
let app;
let dataHome;

before(async () => {
  dataHome = lastingDataHome("liststate");
  sim = await startChatsim();
  app = await launchApp(sim, { dataHome });
  await signInByQr(app, sim);
  await rowOf(GROUP);
});

after(async () => {
  await stopAll({ app, sim, dataHome });
});

const page = (body, ...args) => inMainPage(app, body, ...args);

const rowOf = (key) =>
  waitFor(
    `the row ${key}`,
    () =>
      page(`return !!q('[data-testid="conversation-row"][data-channel="' + arguments[0] + '"]');`, key),
    SLOW_MS,
  );

function rowOrder() {
  return page(
    `return [...document.querySelectorAll('[data-testid="conversation-row"]')].map((r) => r.dataset.channel);`,
  );
}

// What the group's row shows of its flags: [first in the list, pin icon, muted bell].
async function groupRowFlags() {
  const order = await rowOrder();
  const [pin, bell] = await page(
    `return [!!q('[data-channel="g_team-2"] [data-testid="conversation-pin"]'),
             !!q('[data-channel="g_team-2"] [aria-label="免打扰"]')];`,
  );
  return [order[0] === GROUP, pin, bell];
}

async function openRowMenu(key) {
  await page(
    `const row = q('[data-testid="conversation-row"][data-channel="' + arguments[0] + '"]');
     const box = row.getBoundingClientRect();
     row.dispatchEvent(new MouseEvent("contextmenu", { bubbles: true, cancelable: true,
       clientX: box.left + 60, clientY: box.top + box.height / 2 }));`,
    key,
  );
  return waitFor("the row menu", () => page(`return !!testid("conversation-menu");`));
}

function simConversation(key) {
  return sim.control("GET", "state").then((s) => s.conversations.u_alice?.[key]);
}

// The group's information as the user's store keeps it (its organisation data parsed).
function storedGroupInfo() {
  const rows = queryChatDb(
    chatDbOf(dataHome),
    "select org_data from channel_infos where channel_id = 'g_team' and channel_type = 2",
  );
  return rows[0] ? JSON.parse(rows[0].org_data) : undefined;
}

async function signOut() {
  await page(`testid("menu-avatar").click();`);
  await waitFor("the drawer", () => page(`return !!testid("logout");`));
  await page(`testid("logout").click();`);
  await waitFor("the main window hidden", async () => (await visibility(app, "main")) === "hidden");
  await waitFor("the login window's QR code", async () => {
    if (!(await openWindows(app)).has("login")) return false;
    return inPage(
      app,
      "login",
      `return !!document.querySelector("svg[data-qrcode]") && !document.getElementById("initial-loading");`,
    );
  });
}

// A message from a peer; its REST record.
function say(from, text, channel) {
  return sim.control("POST", "messages", { from_uid: from, ...channel, text });
}

function acknowledged(record) {
  return waitFor(`the RECVACK of ${record.message_idstr}`, async () => {
    const { recvacks } = await sim.control("GET", "recvacks?uid=u_alice");
    return recvacks.some((ack) => String(ack.message_id) === record.message_idstr);
  });
}

function cardsShown() {
  return inPage(
    app,
    "notify",
    `return [...document.querySelectorAll('[data-testid="notification-card"]')].map((card) =>
       [card.dataset.channelId, card.innerText.replace(/\\s+/g, " ").trim()]);`,
  );
}

test("a group muted and pinned shows the bell and its place from the first moment of the next sign-in", async () => {
  // Bob's conversation is newer than the group's, in the list and in the store (whose rows the
  // server's list writes: a reconnect takes it again): only the pin puts the group above it.
  await acknowledged(await say("u_bob", "比群消息新", { channel_id: "u_alice", channel_type: 1 }));
  await waitFor("Bob's row first", async () => (await rowOrder())[0] === "u_bob-1");
  await sim.control("POST", "links/close", { uid: "u_alice" });
  await waitFor("Bob's newer message in the stored list", () =>
    queryChatDb(
      chatDbOf(dataHome),
      "select last_message_content from conversations where id = '1_u_bob'",
    )[0]?.last_message_content.includes("比群消息新"),
  );
  assert.deepEqual(await groupRowFlags(), [false, false, false]);
  for (const [item, field] of [
    ["top", "stick"],
    ["mute", "mute"],
  ]) {
    assert.ok(await openRowMenu(GROUP));
    await page(`testid(arguments[0]).click();`, `conversation-menu-${item}`);
    await waitFor(`the service to record ${field}`, async () => (await simConversation("2:g_team"))?.[field] === 1);
  }
  await waitFor("the row muted and on top", async () => {
    const flags = await groupRowFlags();
    return flags.every(Boolean);
  });
  // the service told the page the group changed; the page's new copy of it is in the store
  await waitFor("the group's information stored", () => {
    const info = storedGroupInfo();
    return info?._mute === true && info?._top === true;
  });

  await signOut();
  // The next sign-in meets a slow service: neither the list nor the group's information comes
  // from it for a long while. What the row shows comes from the store.
  for (const path of ["conversation/sync", "channels/:id/:type"]) {
    await sim.control("POST", "faults/route_delay", { path, ms: 120000 });
  }
  await signInByQr(app, sim);
  await rowOf(GROUP);
  await waitFor("the group's row muted and on top", async () =>
    (await groupRowFlags()).every(Boolean),
  );
  assert.deepEqual(await groupRowFlags(), [true, true, true]);
  await screenshotBothThemes(app, "main", "list-muted-pinned-after-sign-in", { light: "" });
});

test("a message in the muted group gives neither sound nor card; one elsewhere gives both", async () => {
  // Counts the plays of the page's one message sound.
  await waitFor("the message sound", () =>
    page(`return (window.Howler?._howls ?? []).length === 1;`),
  );
  await page(
    `const sound = window.Howler._howls[0];
     const play = sound.play;
     window.__plays = 0;
     sound.play = function (...args) { window.__plays += 1; return play.apply(this, args); };`,
  );
  await page(`await window.__VARNIK__.window("hide");`);
  await waitFor("the main window hidden", async () => (await visibility(app, "main")) === "hidden");

  await acknowledged(await say("u_bob", "静音群里的消息", { channel_id: "g_team", channel_type: 2 }));
  // The link delivers in order: once Dave's card shows, the group's message was handled before.
  await say("u_dave", "你好，我是戴夫", { channel_id: "u_alice", channel_type: 1 });
  const cards = await waitFor(
    "Dave's card",
    async () => {
      const shown = await cardsShown();
      return shown.some(([channel]) => channel === "u_dave") ? shown : null;
    },
    SLOW_MS,
  );
  assert.deepEqual(
    cards.map(([channel]) => channel),
    ["u_dave"],
  );
  assert.equal(await page(`return window.__plays;`), 1);
});

test("a mute and a pin switched off are in the store at once: the next sign-in shows neither", async () => {
  await page(`await window.__VARNIK__.window("show");`);
  await waitFor("the main window shown", async () => (await visibility(app, "main")) === "visible");
  // The group's information is still slow to come (the faults of the sign-in above): the
  // service's channel update after each switch brings no new copy of it for a long while.
  assert.deepEqual((await groupRowFlags()).slice(1), [true, true]);
  for (const [item, field] of [
    ["top", "stick"],
    ["mute", "mute"],
  ]) {
    assert.ok(await openRowMenu(GROUP));
    await page(`testid(arguments[0]).click();`, `conversation-menu-${item}`);
    await waitFor(`the service to record ${field} off`, async () => (await simConversation("2:g_team"))?.[field] === 0);
  }
  await waitFor("the switches in the store", () => {
    const info = storedGroupInfo();
    return info?._mute === false && info?._top === false;
  });

  await signOut();
  await signInByQr(app, sim);
  await rowOf(GROUP);
  assert.deepEqual(await groupRowFlags(), [false, false, false]);
});

const hasRow = (key) =>
  page(`return !!q('[data-testid="conversation-row"][data-channel="' + arguments[0] + '"]');`, key);

function storedConversation(id) {
  return queryChatDb(
    chatDbOf(dataHome),
    `select channel_id, last_message_content from conversations where id = '${id}'`,
  )[0];
}

// Another device of Alice's closes the conversation: the service hides it and tells Alice's
// links, if any ("conversationDeleted").
async function closeElsewhere(channelId) {
  const answer = await fetch(`${sim.base}conversations/${channelId}/1`, {
    method: "DELETE",
    headers: { token: "token-alice" },
  });
  assert.equal(answer.status, 200);
}

// A message of Bob's that only a list of the service writes into his stored row: once the row
// holds it, the service's list of that moment has been answered and taken in.
async function serviceListTaken(text) {
  await waitFor(
    `the service's list with "${text}" taken in`,
    () => storedConversation("1_u_bob")?.last_message_content?.includes(text),
    SLOW_MS,
  );
}

async function linkDropped(text) {
  await acknowledged(await say("u_bob", text, { channel_id: "u_alice", channel_type: 1 }));
  await sim.control("POST", "links/close", { uid: "u_alice" });
  await serviceListTaken(text);
}

async function signedInAgain(text) {
  await signOut();
  await say("u_bob", text, { channel_id: "u_alice", channel_type: 1 });
  await signInByQr(app, sim);
  await serviceListTaken(text);
}

async function staysClosed(key, id, when) {
  await waitFor(`${key} gone ${when}`, async () => !(await hasRow(key)), SLOW_MS);
  assert.equal(storedConversation(id), undefined, `the stored row of ${id} ${when}`);
}

test("a conversation closed on another device while signed in comes back neither after a link drop nor at the next sign-in", async () => {
  await sim.control("DELETE", "faults");
  await say("u_carol", "卡罗的消息", { channel_id: "u_alice", channel_type: 1 });
  await rowOf("u_carol-1");
  // a list of the service stores the row (what a later sync takes first)
  await linkDropped("卡罗之后一");
  assert.equal(storedConversation("1_u_carol")?.channel_id, "u_carol");

  await closeElsewhere("u_carol");
  await waitFor("Carol's row gone", async () => !(await hasRow("u_carol-1")));
  await linkDropped("卡罗之后二");
  await staysClosed("u_carol-1", "1_u_carol", "after a link drop");
  await signedInAgain("卡罗之后三");
  await staysClosed("u_carol-1", "1_u_carol", "after the next sign-in");
});

test("a conversation closed on another device while signed out goes at the next sign-in and stays gone", async () => {
  await sim.control("DELETE", "faults");
  await say("u_dave", "戴夫又来了", { channel_id: "u_alice", channel_type: 1 });
  await rowOf("u_dave-1");
  await linkDropped("戴夫之后一");
  assert.equal(storedConversation("1_u_dave")?.channel_id, "u_dave");

  // no link to tell: the stored row stays until the service's list says otherwise
  await signOut();
  await closeElsewhere("u_dave");
  await say("u_bob", "戴夫之后二", { channel_id: "u_alice", channel_type: 1 });
  await signInByQr(app, sim);
  await serviceListTaken("戴夫之后二");
  await staysClosed("u_dave-1", "1_u_dave", "at the next sign-in");
  await linkDropped("戴夫之后三");
  await staysClosed("u_dave-1", "1_u_dave", "after a link drop");
  await signedInAgain("戴夫之后四");
  await staysClosed("u_dave-1", "1_u_dave", "at the sign-in after");
  assert.ok(await hasRow("u_bob-1"));
  await screenshotBothThemes(app, "main", "list-closed-elsewhere", { light: "" });
});

const rowText = (key) =>
  page(
    `return q('[data-testid="conversation-row"][data-channel="' + arguments[0] + '"]')?.innerText ?? "";`,
    key,
  );

test("a chat opened before any message and left stays in the list after a link drop", async () => {
  await sim.control("DELETE", "faults");
  // Carol's conversation is closed: opened again on this device it has no message in the list
  await openConversationShown(app, "u_carol", 1);
  await rowOf("u_carol-1");
  await openConversationShown(app, "u_bob", 1);
  await linkDropped("打开卡罗之后");
  // a message after the service's list: once its row shows it, whatever that list did is drawn
  await say("u_bob", "再来一条", { channel_id: "u_alice", channel_type: 1 });
  await waitFor("Bob's row with the newer message", async () =>
    (await rowText("u_bob-1")).includes("再来一条"),
  );
  assert.ok(await hasRow("u_carol-1"), "Carol's row after the link drop");
});
