// The contacts tab of a user whose friends all have a conversation, through the real binary
// against the simulated chat service: the conversation list has asked for every row's channel
// information by the time the tab is opened, so no answer comes to draw the friends' rows; the
// tab lists them all the same, at the first start and after a restart on the same store.

import assert from "node:assert/strict";
import { after, before, test } from "node:test";

import { startChatsim } from "../../tools/chatsim/testing.mjs";
import { inMainPage, screenshotBothThemes, stopApp, waitFor } from "./harness.mjs";
import { signInByQr } from "./session.mjs";
import { lastingDataHome, launchApp, stopAll } from "./startup.mjs";

let sim;
let app;
let dataHome;

before(async () => {
  dataHome = lastingDataHome("contactsstart");
  sim = await startChatsim();
  // Carol writes before Alice signs in: both friends (Bob and Carol) now have a conversation
  await sim.control("POST", "messages", {
    from_uid: "u_carol",
    channel_id: "u_alice",
    channel_type: 1,
    text: "登录之前的消息",
  });
  app = await launchApp(sim, { dataHome });
  await signInByQr(app, sim);
});

after(async () => {
  await stopAll({ app, sim, dataHome });
});

const page = (body, ...args) => inMainPage(app, body, ...args);

/** The conversation list's rows by channel, with the names they show. */
const listedNames = () =>
  page(`return Object.fromEntries([...document.querySelectorAll('[data-testid="conversation-row"]')]
          .map((r) => [r.dataset.channel, r.querySelector('[data-testid="conversation-name"]')?.textContent.trim()]));`);

/** The names of the contacts tab's rows, in order. */
const contactRows = () =>
  page(`return [...document.querySelectorAll('[data-testid="contacts-list"] [data-testid="contacts-row"]')]
          .map((r) => r.textContent.trim());`);

/** Both friends' conversations listed under their names: their information has been fetched. */
async function listShowsFriends() {
  await waitFor("Bob's and Carol's conversations under their names", async () => {
    const names = await listedNames();
    return names["u_bob-1"] === "Bob 鲍勃" && names["u_carol-1"] === "卡罗同学";
  });
}

async function openContactsTab() {
  await page(`testid("menu-contacts").click();`);
  await waitFor("the contacts tab", () =>
    page(`const list = testid("contacts-list"); return !!list && list.getClientRects().length > 0;`),
  );
}

test("the contacts tab lists the friends whose conversations fetched their information", async () => {
  await listShowsFriends();
  await openContactsTab();
  await waitFor("the friends' rows", async () => (await contactRows()).length === 2);
  assert.deepEqual(await contactRows(), ["Bob 鲍勃", "卡罗同学"]);
  await screenshotBothThemes(app, "main", "contacts-first-open");
});

test("after a restart on the same store the contacts tab lists them again", async () => {
  await stopApp(app);
  app = undefined;
  app = await launchApp(sim, { dataHome });
  await signInByQr(app, sim);
  await listShowsFriends();
  await openContactsTab();
  await waitFor("the friends' rows after the restart", async () => (await contactRows()).length === 2);
  assert.deepEqual(await contactRows(), ["Bob 鲍勃", "卡罗同学"]);
});
