// Desktop notifications through the real binary against the simulated chat service: a message
// from a peer while the main window is in front gives no card; with the main window hidden to
// the tray, messages show stacked cards in the notify window, sized to them; a click on a card
// brings the main window forward with that conversation open, and "隐藏全部" hides the window.

import assert from "node:assert/strict";
import { test } from "node:test";

import { By } from "selenium-webdriver";

import {
  screenshot,
  screenshotBothThemes,
  switchToWindow,
  waitFor,
  withTimeout,
} from "./harness.mjs";
import { signedInSuite } from "./signed_in_suite.mjs";
import {
  inPage,
  recordEvents,
  recordedEvents,
  visibility,
  windowRect,
} from "./windows.mjs";

const SLOW_MS = 40000;
const CARD = '[data-testid="notification-card"]';
let sim;
let app;

signedInSuite((started) => ({ sim, app } = started));

// A message from a peer to Alice (or into a group); its REST record.
function say(from, text, channel = { channel_id: "u_alice", channel_type: 1 }) {
  return sim.control("POST", "messages", { from_uid: from, ...channel, text });
}

// Waits until Alice's client acknowledged the message: its listeners have seen it.
function acknowledged(record) {
  return waitFor(`the RECVACK of ${record.message_idstr}`, async () => {
    const { recvacks } = await sim.control("GET", "recvacks?uid=u_alice");
    return recvacks.some((ack) => String(ack.message_id) === record.message_idstr);
  });
}

// The cards the notify window shows now: [channel id, text of the card].
function cardsShown() {
  return inPage(
    app,
    "notify",
    `return [...document.querySelectorAll(arguments[0])].map((card) =>
       [card.dataset.channelId, card.innerText.replace(/\\s+/g, " ").trim()]);`,
    CARD,
  );
}

function waitForCards(count) {
  return waitFor(
    `${count} card(s) in the notify window`,
    async () => {
      const cards = await cardsShown();
      return cards.length === count ? cards : null;
    },
    SLOW_MS,
  );
}

test("no card while the main window is in front; with it hidden a message shows one", async () => {
  await recordEvents(app, "notify", "notification");
  assert.deepEqual(
    await inPage(app, "main", "return [document.hasFocus(), document.visibilityState];"),
    [true, "visible"],
  );
  // The page makes the message sound while it idles after sign-in, before any message asks for
  // it: howler holds the one sound object, its MP3 decoded by the web view.
  const soundLoaded = () =>
    inPage(
      app,
      "main",
      'const sounds = window.Howler?._howls ?? []; return sounds.length === 1 && sounds[0].state() === "loaded";',
    );
  assert.deepEqual((await sim.control("GET", "recvacks?uid=u_alice")).recvacks, []);
  await waitFor("the message sound made with no message received", soundLoaded);
  await acknowledged(await say("u_bob", "你在看吗"));
  // the message's play used that object and made no other
  assert.equal(await soundLoaded(), true);

  // Closed to the tray, as the main window's close button does.
  await inPage(app, "main", 'await window.__VARNIK__.window("hide");');
  await waitFor("the main window hidden", async () => (await visibility(app, "main")) === "hidden");
  const record = await say("u_bob", "在吗？晚上一起吃饭");
  assert.deepEqual(await waitForCards(1), [["u_bob", "B Bob 鲍勃 在吗？晚上一起吃饭"]]);
  assert.equal(await visibility(app, "notify"), "visible");

  const events = await recordedEvents(app, "notify", "notification");
  assert.equal(events.length, 1, "the message seen in front gave no card");
  const { id, ...fields } = events[0].payload;
  assert.match(id, new RegExp(`^${record.message_idstr}-\\d{13}$`));
  assert.deepEqual(fields, {
    channelId: "u_bob",
    channelType: 1,
    title: "Bob 鲍勃",
    body: "在吗？晚上一起吃饭",
    avatarUrl: null,
    avatarText: "B",
    avatarColor: "#8B5CF6",
    fromUid: "u_bob",
    messageId: record.message_idstr,
  });
});

// The notify window as tall as its cards, measured again at each look (a card may time out).
async function sizedToCards() {
  await waitFor("the notify window as tall as its cards", async () => {
    const content = await inPage(
      app,
      "notify",
      'return Math.ceil(document.querySelector("[data-window=notify]").getBoundingClientRect().height);',
    );
    const rect = await windowRect(app, "notify");
    return rect.height === content && rect.width === 360;
  });
}

// The notify page in the application's dark or light palette, as the settings switch leaves it.
async function setTheme(dark) {
  await inPage(app, "main", "localStorage.setItem('theme-mode', arguments[0]);", dark ? "1" : "0");
  await waitFor("the notify page to follow the theme", async () =>
    inPage(
      app,
      "notify",
      "return (document.body.getAttribute('theme-mode') === 'dark') === arguments[0];",
      dark,
    ),
  );
}

test("cards stack in the notify window, which is sized to them; a cached sender prefixes group texts", async () => {
  await say("u_carol", "收到，马上看", { channel_id: "g_team", channel_type: 2 });
  await say("u_bob", "大家看一下新版本的截图", { channel_id: "g_team", channel_type: 2 });
  await say("u_dave", "你好，我是戴夫，明天的会议改到下午三点了");
  const cards = await waitForCards(4);
  assert.equal(cards[0][0], "u_bob");
  // Bob's and the group's information came with the conversation list; Carol's and Dave's are
  // not fetched for a card (the list fetches them afterwards).
  assert.deepEqual(cards.slice(1), [
    ["g_team", "项 项目组 收到，马上看"],
    ["g_team", "项 项目组 Bob 鲍勃: 大家看一下新版本的截图"],
    ["u_dave", "新 新消息 你好，我是戴夫，明天的会议改到下午三点了"],
  ]);
  await sizedToCards();
  // (its window may just have been resized)
  await screenshotBothThemes(app, "notify", "notification-cards", { light: "", theme: setTheme });
});

test("a click on a card brings the main window forward with that conversation", async () => {
  await say("u_carol", "看到请回复");
  const hasCard = async () => (await cardsShown()).some(([, text]) => text.includes("看到请回复"));
  await waitFor("Carol's card", hasCard, SLOW_MS);
  await recordEvents(app, "main", "open-conversation");
  await switchToWindow(app, "notify");
  const card = await withTimeout(
    app.driver.findElement(
      By.xpath("//div[@data-testid='notification-card'][contains(., '看到请回复')]"),
    ),
    "find the card",
  );
  // Under the pointer the card shows its close button and stays.
  await withTimeout(app.driver.actions().move({ origin: card }).perform(), "hover the card");
  await screenshot(app, "notify", "notification-card-hover");
  await withTimeout(card.click(), "click the card");

  await waitFor(
    "the main window shown",
    async () => (await visibility(app, "main")) === "visible",
    SLOW_MS,
  );
  const opened = await waitFor("open-conversation in the main window", async () => {
    const events = await recordedEvents(app, "main", "open-conversation");
    return events?.length ? events : null;
  });
  assert.deepEqual(opened[0].payload, { channelId: "u_carol", channelType: 1 });
  assert.equal(await hasCard(), false, "the clicked card is gone");
  const page = await waitFor("Carol's conversation in the main window", async () =>
    inPage(
      app,
      "main",
      `const page = document.querySelector('[data-testid="conversation-page"]');
       return page?.dataset.channel === "u_carol-1"
         ? document.querySelector('[data-testid="conversation-title"]')?.textContent
         : null;`,
    ),
  );
  assert.equal(page, "卡罗同学");
  await screenshot(app, "main", "notification-opened-conversation");
});

test("隐藏全部 clears the cards and hides the notify window", async () => {
  await inPage(app, "main", 'await window.__VARNIK__.window("hide");');
  await say("u_bob", "还有一件事");
  await say("u_bob", "明天见");
  await waitFor("several cards", async () => (await cardsShown()).length > 1, SLOW_MS);
  await switchToWindow(app, "notify");
  const button = await withTimeout(
    app.driver.findElement(By.xpath("//button[normalize-space()='隐藏全部']")),
    "find 隐藏全部",
  );
  await withTimeout(button.click(), "click 隐藏全部");
  // (the window may not have been shown yet when the click lands: hidden alone proves nothing)
  await waitFor(
    "the cards cleared and the notify window hidden",
    async () =>
      (await cardsShown()).length === 0 && (await visibility(app, "notify")) === "hidden",
    SLOW_MS,
  );
});
