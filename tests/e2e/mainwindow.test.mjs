// The main window as a user meets it, through the real binary against the simulated chat
// service and a loopback update server: the update banner, the conversation list (a badge from
// a peer, pin and mute from the row menu, clearing a conversation that stays cleared after a
// restart), the global search opening a message located, the settings drawer's cache row and
// the narrow layout. One sign-in for the file; one restart for the cleared history.

import assert from "node:assert/strict";
import http from "node:http";
import { after, before, test } from "node:test";

import { startChatsim } from "../../tools/chatsim/testing.mjs";
import {
  freePort,
  inMainPage,
  paintedScreenshot,
  screenshotBothThemes,
  stopApp,
  switchToWindow,
  waitFor,
  withTimeout,
} from "./harness.mjs";
import { signInByQr } from "./session.mjs";
import { chatDbOf, lastingDataHome, launchApp, queryChatDb, stopAll } from "./startup.mjs";

const OFFER = { version: "1.1.0", notes: "修复了若干问题\n会话列表更流畅" };
let sim;
let app;
let dataHome;
let updates;
const updateChecks = [];

function chatDb() {
  return chatDbOf(dataHome);
}

function queryDb(sql) {
  return queryChatDb(chatDb(), sql);
}

// An update server that offers one later version (the check only; nothing is installed here).
async function startUpdateServer() {
  const port = await freePort();
  const server = http.createServer((req, res) => {
    updateChecks.push(req.url);
    res.writeHead(200, { "content-type": "application/json" });
    res.end(
      JSON.stringify({
        version: OFFER.version,
        notes: OFFER.notes,
        pub_date: "2026-12-01T00:00:00Z",
        url: `http://127.0.0.1:${port}/varnik-${OFFER.version}`,
        signature: "untrusted comment: none",
      }),
    );
  });
  await new Promise((resolve) => server.listen(port, "127.0.0.1", resolve));
  return { server, endpoint: `http://127.0.0.1:${port}/update/{{target}}/{{current_version}}` };
}

function launch() {
  return launchApp(sim, { dataHome, extraEnv: { VARNIK_UPDATER_ENDPOINT: updates.endpoint } });
}

before(async () => {
  dataHome = lastingDataHome("mainwin");
  sim = await startChatsim();
  updates = await startUpdateServer();
  app = await launch();
  await signInByQr(app, sim);
  await rowOf("g_team-2");
});

after(async () => {
  await stopAll({ app, sim, dataHome });
  updates?.server.close();
});

const page = (body, ...args) => inMainPage(app, body, ...args);

const rowOf = (key) =>
  waitFor(`the row ${key}`, () =>
    page(`return !!q('[data-testid="conversation-row"][data-channel="' + arguments[0] + '"]');`, key),
  );

function rowOrder() {
  return page(
    `return [...document.querySelectorAll('[data-testid="conversation-row"]')].map((r) => r.dataset.channel);`,
  );
}

function clickRow(key) {
  return page(`q('[data-testid="conversation-row"][data-channel="' + arguments[0] + '"]').click();`, key);
}

function openRowMenu(key) {
  return page(
    `const row = q('[data-testid="conversation-row"][data-channel="' + arguments[0] + '"]');
     const box = row.getBoundingClientRect();
     row.dispatchEvent(new MouseEvent("contextmenu", { bubbles: true, cancelable: true,
       clientX: box.left + 60, clientY: box.top + box.height / 2 }));
     await new Promise((r) => setTimeout(r, 50));
     return !!testid("conversation-menu");`,
    key,
  );
}

const painted = (name) => paintedScreenshot(app, "main", name);
const paintedBoth = (name) => screenshotBothThemes(app, "main", name, { light: "" });

function simConversation(key) {
  return sim.control("GET", "state").then((s) => s.conversations.u_alice?.[key]);
}

test("the update server's offer is shown as the banner", async () => {
  const banner = await waitFor("the update banner", () =>
    page(`return testid("update-banner")?.textContent ?? null;`),
  );
  assert.match(banner, /有新版本 1\.1\.0/);
  assert.match(banner, /修复了若干问题/);
  assert.ok(updateChecks.some((url) => url.endsWith("/1.0.0")), `checked ${updateChecks}`);
  await painted("update-banner");
  await page(`testid("update-later").click();`);
  await waitFor("the banner to go", () => page(`return !testid("update-banner");`));
});

test("opening a conversation shows its page; a peer's message raises the badge of its row", async () => {
  await clickRow("g_team-2");
  await waitFor("the group's page", () =>
    page(`return q('[data-testid="conversation-page"]')?.dataset.channel === "g_team-2";`),
  );
  assert.equal(await page(`return testid("conversation-title").textContent;`), "项目组");
  await paintedBoth("main-chat");

  const unread = () =>
    page(
      `const row = q('[data-testid="conversation-row"][data-channel="u_bob-1"]');
       return Number(row?.querySelector('[data-testid="conversation-unread"]')?.textContent ?? 0);`,
    );
  const badge = () => page(`return Number(testid("menu-chat-badge")?.textContent ?? 0);`);
  const [rowBefore, menuBefore] = [await unread(), await badge()];
  await sim.control("POST", "messages", {
    from_uid: "u_bob",
    channel_id: "u_alice",
    channel_type: 1,
    text: "在忙吗",
  });
  await waitFor("the row's badge to rise", async () => (await unread()) === rowBefore + 1);
  assert.equal(await badge(), menuBefore + 1);
  assert.equal((await rowOrder())[0], "u_bob-1", "the newest conversation comes first");
  assert.match(
    await page(`return q('[data-channel="u_bob-1"] [data-testid="conversation-digest"]').textContent;`),
    /在忙吗/,
  );
});

test("pin and mute from the row menu reach the service and move the row", async () => {
  assert.notEqual((await rowOrder())[0], "g_team-2");
  assert.ok(await openRowMenu("g_team-2"));
  await painted("conversation-list-menu");
  assert.equal(await page(`return testid("conversation-menu-top").textContent;`), "置顶");
  await page(`testid("conversation-menu-top").click();`);
  await waitFor("the service to record the pin", async () => (await simConversation("2:g_team"))?.stick === 1);
  await waitFor("the pinned row on top", async () => (await rowOrder())[0] === "g_team-2");
  assert.ok(await page(`return !!q('[data-channel="g_team-2"] [data-testid="conversation-pin"]');`));

  assert.ok(await openRowMenu("g_team-2"));
  assert.equal(await page(`return testid("conversation-menu-top").textContent;`), "取消置顶");
  await page(`testid("conversation-menu-mute").click();`);
  await waitFor("the service to record the mute", async () => (await simConversation("2:g_team"))?.mute === 1);
  await waitFor("the muted bell", () =>
    page(`return !!q('[data-channel="g_team-2"] [aria-label="免打扰"]');`),
  );
});

test("the global search finds a message and opens its conversation at it", async () => {
  await page(`testid("chat-search").click();`);
  await waitFor("the search dialog", () => page(`return !!testid("search-input");`));
  await page(
    `const input = testid("search-input");
     const set = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set;
     set.call(input, "你好 Alice");
     input.dispatchEvent(new Event("input", { bubbles: true }));`,
  );
  const found = await waitFor("a message result", () =>
    page(`return testid("search-message")?.textContent ?? null;`),
  );
  assert.match(found, /你好 Alice/);
  await paintedBoth("search");
  const seq = (await sim.control("GET", "channels/1/u_bob/messages?peer=u_alice&viewer=u_alice")).messages.find(
    (m) => m.payload.content === "你好 Alice",
  ).message_seq;
  await page(`testid("search-message").click();`);
  await waitFor("the conversation located at the message", () =>
    page(
      `const p = q('[data-testid="conversation-page"]');
       return p?.dataset.channel === "u_bob-1" && p.dataset.locate === arguments[0];`,
      String(seq),
    ),
  );
  assert.equal(await page(`return !!testid("global-search");`), false, "the search closed");
});

test("the settings drawer shows the cache size and clears it", async () => {
  await page(`testid("menu-avatar").click();`);
  await waitFor("the drawer", () => page(`return testid("settings-drawer").dataset.open === "1";`));
  const size = await waitFor("the cache size", () =>
    page(`return testid("drawer-cache-size").textContent || null;`),
  );
  assert.match(size, /^\d+(\.\d)? (B|KB|MB)$/);
  await painted("settings-drawer");
  // The drawer's own switch turns the dark theme on and off.
  const themeSwitch = `q('[role="switch"][aria-label="夜间模式"]').click();`;
  await page(themeSwitch);
  await waitFor("the dark theme", () => page(`return document.body.getAttribute("theme-mode") === "dark";`));
  await painted("settings-drawer-dark");
  await page(themeSwitch);
  await waitFor("the light theme", () => page(`return !document.body.hasAttribute("theme-mode");`));
  await page(`testid("drawer-clear-cache").click();`);
  const toast = await waitFor("the cleared toast", () =>
    page(`return document.body.innerText.match(/已清除 \\d+\\.\\d MB 缓存|没有可清除的缓存/)?.[0] ?? null;`),
  );
  assert.ok(toast);
  await page(`testid("menu-avatar").click();`);
  await waitFor("the size after clearing", () =>
    page(`return testid("drawer-cache-size").textContent === "0 B";`),
  );
  await page(`testid("drawer-backdrop").click();`);

  // The version row: the service names the running version, so there is nothing newer.
  await page(`testid("menu-avatar").click();`);
  await page(`testid("drawer-version").click();`);
  await waitFor("the up-to-date toast", () => page(`return document.body.innerText.includes("已经是最新版本");`));
  // The gateway row opens the gateway's settings.
  await page(`testid("menu-avatar").click();`);
  await page(`testid("drawer-gateway").click();`);
  await waitFor("the gateway settings", () => page(`return document.body.innerText.includes("本地网关");`));
  await page(`document.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape", bubbles: true }));`);
  await waitFor("the gateway settings to close", () =>
    page(`return !document.querySelector('[role="dialog"]');`),
  );
});

test("clearing a conversation that is not open empties it, also in the store and after a restart", async () => {
  const open = await page(`return q('[data-testid="conversation-page"]')?.dataset.channel;`);
  assert.equal(open, "u_bob-1");
  await clickRow("g_team-2");
  await waitFor("the group open", () =>
    page(`return q('[data-testid="conversation-page"]')?.dataset.channel === "g_team-2";`),
  );
  await waitFor("bob's messages in the store", () =>
    queryDb("select count(*) as n from messages where conversation_id = '1_u_bob'")[0]?.n > 0,
  );
  assert.ok(await openRowMenu("u_bob-1"));
  await page(`testid("conversation-menu-clear").click();`);
  await waitFor("the row's digest to empty", () =>
    page(`return q('[data-channel="u_bob-1"] [data-testid="conversation-digest"]').textContent === "";`),
  );
  await waitFor("bob's messages gone from the store", () =>
    queryDb("select count(*) as n from messages where conversation_id = '1_u_bob'")[0]?.n === 0,
  );

  await stopApp(app);
  app = await launch();
  await signInByQr(app, sim);
  await rowOf("u_bob-1");
  // The offer is shown again after a start; later, please.
  await waitFor("the update banner again", () => page(`return !!testid("update-banner");`));
  await page(`testid("update-later").click();`);
  // The reloaded list and the store agree: nothing of the cleared history came back.
  await new Promise((resolve) => setTimeout(resolve, 1500));
  assert.equal(
    queryDb("select count(*) as n from messages where conversation_id = '1_u_bob'")[0]?.n,
    0,
  );
  assert.equal(
    await page(`return q('[data-channel="u_bob-1"] [data-testid="conversation-digest"]').textContent;`),
    "",
  );
});

test("at 640 px the conversation slides over the list and back", async () => {
  await switchToWindow(app, "main");
  await withTimeout(app.driver.manage().window().setRect({ width: 600, height: 800 }), "resize");
  await waitFor("the narrow width", () => page(`return window.innerWidth <= 640;`));
  await clickRow("g_team-2");
  await waitFor("the conversation over the list", () =>
    page(
      `const c = testid("layout-content");
       const r = testid("layout-right").getBoundingClientRect();
       return c.classList.contains("vn-layout-open") && Math.abs(r.left - c.getBoundingClientRect().left) < 2;`,
    ),
  );
  await painted("layout-narrow");
  await page(`q('[data-testid="conversation-page"] button[aria-label="返回"]').click();`);
  await waitFor("the list again", () =>
    page(`return !testid("layout-content").classList.contains("vn-layout-open");`),
  );

  // One pixel wider, list and conversation stand side by side.
  await withTimeout(app.driver.manage().window().setRect({ width: 641, height: 800 }), "resize");
  await waitFor("641 px", () => page(`return window.innerWidth === 641;`));
  await clickRow("g_team-2");
  await waitFor("both columns side by side", () =>
    page(
      `const middle = q(".vn-layout-middle").getBoundingClientRect();
       const right = testid("layout-right").getBoundingClientRect();
       return middle.width === 280 && right.left >= middle.right - 1 && right.width > 0 &&
         !!q('[data-testid="conversation-page"]');`,
    ),
  );
});

test("forwarding from an open conversation leaves its messages and stored rows intact", async () => {
  await clickRow("g_team-2");
  await waitFor("the group's page", () =>
    page(
      `return q('[data-testid="conversation-page"]')?.dataset.channel === "g_team-2";`,
    ),
  );
  // Messages of the open group that carry client sequences a send of this run gets too: every
  // message from the service carries its sender's, and the count restarts with each run.
  for (let seq = 1; seq <= 6; seq++) {
    await sim.control("POST", "messages", {
      from_uid: seq % 2 ? "u_alice" : "u_bob",
      channel_id: "g_team",
      channel_type: 2,
      text: `转发前的消息 ${seq}`,
      client_seq: seq,
    });
  }
  const shown = () =>
    page(
      `return [...document.querySelectorAll("#viewport [data-key]")].map((r) => r.dataset.key + " " + r.textContent);`,
    );
  await waitFor("the six messages shown", async () =>
    (await shown()).some((row) => row.includes("转发前的消息 6")),
  );
  const stored = () =>
    queryDb(
      "select id, client_msg_no, message_seq, status, content from messages where conversation_id = '2_g_team' order by id",
    );
  await waitFor(
    "the six messages stored",
    () =>
      stored().filter((r) => r.content.startsWith("转发前的消息")).length === 6,
  );
  const rowsBefore = await shown();
  const storedBefore = stored();

  const bubble = await page(
    `const rows = [...document.querySelectorAll("#viewport [data-key]")];
     const row = rows.reverse().find((r) => r.textContent.includes("转发前的消息 6"));
     // the innermost element with the text: the event rises through its bubble
     const box = [...row.querySelectorAll("*")].filter((el) => el.textContent.includes("转发前的消息 6")).pop();
     const rect = box.getBoundingClientRect();
     box.dispatchEvent(new MouseEvent("contextmenu", { bubbles: true, cancelable: true,
       clientX: rect.left + rect.width / 2, clientY: rect.top + rect.height / 2 }));
     return !!row;`,
  );
  assert.ok(bubble);
  await waitFor("the message menu", () =>
    page(`return !!testid("message-menu");`),
  );
  await page(
    `const item = [...document.querySelectorAll('[data-testid="message-menu"] [role="menuitem"]')]
       .find((el) => el.textContent === "转发");
     item.dispatchEvent(new MouseEvent("mousedown", { bubbles: true, cancelable: true }));
     item.click();`,
  );
  await waitFor("the picker with Bob", () =>
    page(
      `return [...document.querySelectorAll('[data-testid="conversation-select-row"]')].some((r) => r.textContent.includes("Bob 鲍勃"));`,
    ),
  );
  await page(
    `[...document.querySelectorAll('[data-testid="conversation-select-row"]')].find((r) => r.textContent.includes("Bob 鲍勃")).click();
     testid("conversation-select-finish").click();`,
  );
  const forwarded = await waitFor(
    "the forward acknowledged in the store",
    () => {
      const rows = queryDb(
        "select id, message_seq, status from messages where conversation_id = '1_u_bob' and content = '转发前的消息 6'",
      );
      return rows.length === 1 &&
        rows[0].status === 1 &&
        rows[0].message_seq > 0
        ? rows[0]
        : null;
    },
  );
  assert.ok(
    !storedBefore.some((r) => r.id === forwarded.id),
    "the forward has an id of its own",
  );
  // the acknowledgement has come and gone: nothing of the open conversation took it
  await new Promise((r) => setTimeout(r, 500));
  assert.deepEqual(await shown(), rowsBefore);
  assert.deepEqual(stored(), storedBefore);
});

test("closing a conversation from its row removes it here, at the service and in the store", async () => {
  await waitFor("bob's conversation in the store", () =>
    queryDb("select count(*) as n from conversations where id = '1_u_bob'")[0]?.n === 1,
  );
  assert.ok(await openRowMenu("u_bob-1"));
  await page(`testid("conversation-menu-close").click();`);
  await waitFor("the row to go", () => page(`return !q('[data-channel="u_bob-1"]');`));
  await waitFor("the stored conversation to go", () =>
    queryDb("select count(*) as n from conversations where id = '1_u_bob'")[0]?.n === 0,
  );
});

test("after sign-out the hidden main page waits for a sign-in and keeps nothing of the user's lists", async () => {
  await page(`testid("menu-avatar").click();`);
  await waitFor("the drawer", () => page(`return !!testid("logout");`));
  await page(`testid("logout").click();`);
  await waitFor("等待登录... in the main page", () =>
    page(`return document.body.innerText.includes("等待登录");`),
  );
  const left = await page(
    `return ["conversation-row", "conversation-page", "conversation-list", "menu-avatar"]
       .filter((id) => !!testid(id));`,
  );
  assert.deepEqual(left, []);
});
