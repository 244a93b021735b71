// The conversation list's state across a sign-in, through the real binary against the simulated
// chat service: a group the user muted and pinned is shown muted (the bell) and pinned (on top,
// the pin) from the first moment of the next sign-in, before the service has said anything about
// it, and a message in it then gives neither sound nor card; switched off again while the
// service is slow to give the group's information, the next sign-in shows neither flag.

import assert from "node:assert/strict";
import { after, before, test } from "node:test";

import { startChatsim } from "../../tools/chatsim/testing.mjs";
import { inMainPage, screenshotBothThemes, waitFor } from "./harness.mjs";
import { signInByQr } from "./session.mjs";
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
