// The live rooms through the real binary against chatsim's rooms and game server, with the
// rooms' development switch built in (`VITE_SHOW_ROOMS_TAB=1`, test mode): the lobby by category,
// entering (the online panel lists the user first after the host), a scripted round with a bet
// composed and sent, a second bet that replaces the stake, a cancel, the history, a mute, a kick,
// a banned user's refused entry, and a room whose round was under way before the user came in
// (its chat on entering, and again from the store). Screenshots light and dark. Skipped in a build without the
// switch (no rooms tab).

import assert from "node:assert/strict";
import { test } from "node:test";

import { screenshotBothThemes, waitFor } from "./harness.mjs";
import { signedInSuite } from "./signed_in_suite.mjs";
import { chatDbOf, queryChatDb } from "./startup.mjs";
import { inPage } from "./windows.mjs";

let sim;
let app;

signedInSuite((started) => ({ sim, app } = started), { uid: "u_alice" });

const page = (body, ...args) =>
  inPage(
    app,
    "main",
    `const q = (s) => document.querySelector(s);
     const all = (s) => [...document.querySelectorAll(s)];
     const testid = (id) => q('[data-testid="' + id + '"]');
     ${body}`,
    ...args,
  );

const clickText = (text, selector = "button") =>
  page(
    `const el = all(arguments[1]).find((e) => e.textContent.trim() === arguments[0]);
     if (!el) return false;
     el.click();
     return true;`,
    text,
    selector,
  );

const typeAndSend = (text) =>
  page(
    `const el = testid("room-chat-input");
     Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set.call(el, arguments[0]);
     el.dispatchEvent(new Event("input", { bubbles: true }));
     el.dispatchEvent(new KeyboardEvent("keydown", { key: "Enter", bubbles: true }));
     return true;`,
    text,
  );

const stake = (code) =>
  page(
    `return q('[data-testid="play-cell"][data-code="' + arguments[0] + '"]')?.dataset.amount ?? null;`,
    code,
  );

// The room chat's list shows its last message whole, at its bottom.
const chatAtBottom = (when) =>
  waitFor(`the chat at its bottom ${when}`, () =>
    page(
      `const s = q('[data-testid="room-chat"] [data-virtuoso-scroller]');
       const last = all('[data-testid="chat-message"]').at(-1);
       return !!s && !!last && s.scrollHeight - s.scrollTop - s.clientHeight <= 2 &&
         last.getBoundingClientRect().bottom <= s.getBoundingClientRect().bottom + 1;`,
    ),
  );

const painted = (name) => screenshotBothThemes(app, "main", `rooms-${name}`);

test("the live rooms", async (t) => {
  const hasTab = await waitFor("the tab column", () =>
    page(`return !!testid("menu-avatar");`),
  ).then(() => page(`return !!testid("menu-rooms");`));
  if (!hasTab) {
    t.skip("built without the rooms' development switch");
    return;
  }
  await sim.control("POST", "rooms/settings", {
    bettingSeconds: 30,
    stoppingSeconds: 2,
    secondMs: 1000,
    drawingMs: 500,
  });

  await page(`testid("menu-rooms").click(); return true;`);
  await waitFor("the lobby's rooms", () =>
    page(`return all('[data-testid="room-card"]').length === 3;`),
  );
  await painted("lobby");
  // the chat's rows drawn now (the list draws those in view), each as "action|bubble"
  const row = `(m) => (m.dataset.action ?? "") + "|" +
    m.querySelector('[data-testid="chat-bubble"]').lastChild.textContent`;
  const bubbles = () => page(`return all('[data-testid="chat-message"]').map(${row});`);
  // every row of the list, scrolled through from the top as a user would: the wheel tells the
  // list that the user takes over (a follow to the bottom under way gives way), and each step
  // waits until the rows drawn are those of the list's new position, filling the view
  const everyBubble = () =>
    page(
      `const s = q('[data-testid="room-chat"] [data-virtuoso-scroller]');
       const items = () => all('[data-testid="room-chat"] [data-index]');
       const seen = new Map();
       const drawnAt = (top) => {
         const drawn = items();
         const view = s.getBoundingClientRect();
         const first = drawn[0]?.getBoundingClientRect();
         const last = drawn.at(-1)?.getBoundingClientRect();
         const end = s.scrollTop + s.clientHeight >= s.scrollHeight - 1;
         return !!first && Math.abs(s.scrollTop - Math.min(top, s.scrollHeight - s.clientHeight)) <= 1 &&
           (drawn[0].dataset.index === "0" || first.top <= view.top + 1) &&
           (end || last.bottom >= view.bottom - 1);
       };
       for (let top = 0; ; top += s.clientHeight / 2) {
         for (let frames = 0; frames < 20; frames++) {
           s.dispatchEvent(new WheelEvent("wheel", { bubbles: true }));
           if (Math.abs(s.scrollTop - top) > 1) s.scrollTop = top;
           await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
           if (drawnAt(top)) break;
         }
         for (const item of items()) {
           const m = item.querySelector('[data-testid="chat-message"]');
           if (m) seen.set(Number(item.dataset.index), (${row})(m));
         }
         if (s.scrollTop + s.clientHeight >= s.scrollHeight - 1) break;
       }
       return [...seen].sort((a, b) => a[0] - b[0]).map((e) => e[1]);`,
    );
  // A room of 300 messages opens on its newest 50; coming back after 100 more came while the
  // user was away, the stored page (the newest 50 it holds) has all of those below it.
  await sim.control("POST", "rooms/room-2/say", { uid: "u_bob", text: "消息", count: 300 });
  await page(
    `q('[data-testid="room-card"][data-room="room-2"] button').click(); return true;`,
  );
  await waitFor("the room of 300", () => page(`return !!testid("room-page");`));
  const newest = await waitFor("its newest 50", async () => {
    const shown = await everyBubble();
    return shown.length === 50 && shown.at(-1) === "|消息 300" ? shown : null;
  });
  assert.equal(newest[0], "|消息 251");
  await sim.control("POST", "rooms/room-2/say", { uid: "u_bob", text: "在场", count: 20 });
  await waitFor("the live messages", async () => (await bubbles()).at(-1) === "|在场 20");
  // the store holds them before the user goes: coming back opens on what it holds
  await waitFor("the live messages stored", () =>
    queryChatDb(
      chatDbOf(app.dataHome),
      `select 1 from messages where conversation_id = '9_room-2' and content = '在场 20'`,
    ).length === 1,
  );
  assert.ok(await clickText("大厅"));
  await waitFor("back in the lobby", () => page(`return !!testid("rooms-lobby");`));
  await sim.control("POST", "rooms/room-2/say", { uid: "u_bob", text: "离开后", count: 100 });
  await page(
    `q('[data-testid="room-card"][data-room="room-2"] button').click(); return true;`,
  );
  const back = await waitFor("what came while away", async () => {
    const shown = await everyBubble();
    return shown.at(-1) === "|离开后 100" ? shown : null;
  });
  const said = (text, from, to) => Array.from({ length: to - from + 1 }, (_, i) => `|${text} ${from + i}`);
  assert.deepEqual(back, [...said("消息", 271, 300), ...said("在场", 1, 20), ...said("离开后", 1, 100)]);
  await chatAtBottom("back in the room");
  await painted("back-newest");
  assert.ok(await clickText("大厅"));
  await waitFor("back in the lobby", () => page(`return !!testid("rooms-lobby");`));
  // Away while more came than the catch-up fetches (300 against its 100): the newest 100 alone,
  // not the stored page joined straight onto them with the 200 between missing.
  await sim.control("POST", "rooms/room-2/say", { uid: "u_bob", text: "久别", count: 300 });
  await page(
    `q('[data-testid="room-card"][data-room="room-2"] button').click(); return true;`,
  );
  // the stored page shows first; the whole list is read once the catch-up has replaced it
  await waitFor(
    "the newest after a long absence",
    async () => (await bubbles()).at(-1) === "|久别 300",
  );
  assert.deepEqual(await everyBubble(), said("久别", 201, 300));
  assert.ok(await clickText("大厅"));
  await waitFor("back in the lobby", () => page(`return !!testid("rooms-lobby");`));
  // Back once more while the catch-up is slow: a text sent before it lands is listed after
  // what it brings, not above it.
  await sim.control("POST", "rooms/room-2/say", { uid: "u_bob", text: "又别", count: 120 });
  await sim.control("POST", "faults/route_delay", { path: "message/channel/sync", ms: 3000 });
  try {
    await page(
      `q('[data-testid="room-card"][data-room="room-2"] button').click(); return true;`,
    );
    await waitFor("the stored page", async () => (await bubbles()).at(-1) === "|久别 300");
    assert.ok(await typeAndSend("我回来了"));
    await waitFor("the catch-up", async () =>
      (await bubbles()).some((b) => b === "|又别 120"),
    );
    // the newest 100 the service holds, the user's own among them when it got there first
    const listed = await everyBubble();
    assert.equal(listed.at(-1), "|我回来了");
    const caughtUp = listed.slice(0, -1);
    assert.ok(caughtUp.length >= 99, `the catch-up's run: ${caughtUp.length}`);
    assert.deepEqual(caughtUp, said("又别", 121 - caughtUp.length, 120));
  } finally {
    await sim.control("POST", "faults/route_delay", { path: "message/channel/sync", ms: 0 });
  }
  assert.ok(await clickText("大厅"));
  await waitFor("back in the lobby", () => page(`return !!testid("rooms-lobby");`));

  await clickText("贵宾厅");
  assert.deepEqual(
    await page(
      `return all('[data-testid="room-card"]').map((c) => c.dataset.room);`,
    ),
    ["room-3"],
  );
  await clickText("全部");

  await page(
    `q('[data-testid="room-card"][data-room="room-1"] button').click(); return true;`,
  );
  await waitFor("the room page", () => page(`return !!testid("room-page");`));
  const online = await waitFor("the online members", async () => {
    const uids = await page(
      `return all('[data-testid="online-member"]').map((m) => m.dataset.uid);`,
    );
    return uids.length >= 2 ? uids : null;
  });
  assert.deepEqual(online.slice(0, 2), ["host-room-1", "u_alice"]);

  // the road maps reload when the issue number changes: at the next round's opening
  await sim.control("POST", "rooms/room-1/round", {
    hands: ["H2#SA", "D4#C4"],
    rounds: 2,
  });
  await waitFor("the countdown ring", () =>
    page(`return testid("countdown")?.dataset.phase === "betting";`),
  );
  await typeAndSend("庄 100");
  await waitFor("the stake on 庄", async () => (await stake("B")) === "100");
  await typeAndSend("庄 300");
  await waitFor("the stake replaced", async () => (await stake("B")) === "300");
  await typeAndSend("闲 50");
  await waitFor("the stake on 闲", async () => (await stake("P")) === "50");
  await page(`all('button[title="快捷键盘"]')[0].click(); return true;`);
  await chatAtBottom("above the bet keyboard");
  await painted("room");
  await clickText("取消");
  await waitFor("the cancel", async () => (await stake("P")) === "0");
  await page(`all('button[title="快捷键盘"]')[0].click(); return true;`);

  await waitFor(
    "the finished round",
    () => page(`return !!testid("result-card");`),
    60_000,
  );
  await waitFor("the road maps", () =>
    page(`return testid("road-map")?.dataset.rounds === "1";`),
  );
  // the result card is the chat's longest bubble: the list keeps to its bottom after it
  await chatAtBottom("after the result card");
  await painted("finished");

  await clickText("记录");
  await waitFor("the history", () =>
    page(`return all('[data-testid="history-order"]').length >= 1;`),
  );
  const profit = await page(`return testid("history-profit")?.innerText;`);
  assert.match(profit, /^\+/);
  await painted("history");
  await clickText("×");
  await page(
    `all("button").find((b) => b.textContent.startsWith("CNY"))?.click(); return true;`,
  );
  await waitFor("the limits", () => page(`return !!testid("limit-modal");`));
  await painted("limits");
  await page(
    `testid("limit-modal").querySelector('button[title="关闭"]').click(); return true;`,
  );
  await clickText("奖励");
  await waitFor("the rewards", () => page(`return !!testid("rewards-panel");`));
  await painted("rewards");

  // A timed mute: the banner counts down in place of the input row, so nothing can be sent,
  // and the input comes back once the mute ends.
  // (what the service received from the user: the room's messages go on arriving meanwhile,
  // and the list draws only the rows in view, more of them once the bet keyboard has gone)
  const sends = async () => (await sim.control("GET", "received?uid=u_alice")).sends.length;
  const sent = await sends();
  assert.ok(sent > 0, "the user's bets reached the service");
  await sim.control("POST", "rooms/room-1/command", {
    cmd: "memberMuted",
    user_id: "u_alice",
    expires_at: new Date(Date.now() + 4000).toISOString(),
  });
  await waitFor("the timed mute banner", () =>
    page(
      `return /^已被禁言，剩余 0:0[1-4]$/.test(testid("mute-banner")?.innerText ?? "");`,
    ),
  );
  // the toast layer loads with the window's first toast
  await waitFor("the mute toast", () =>
    page(`return document.body.innerText.includes("你已被禁言");`),
  );
  assert.deepEqual(
    await page(
      `return [!!testid("room-chat-input"), all("button").some((b) => b.textContent.trim() === "发送" || b.title === "快捷键盘")];`,
    ),
    [false, false],
  );
  await waitFor(
    "the mute lifted",
    () => page(`return !testid("mute-banner") && !!testid("room-chat-input");`),
    10_000,
  );
  assert.equal(await sends(), sent);

  await sim.control("POST", "rooms/room-1/command", {
    cmd: "memberMuted",
    user_id: "u_alice",
    reason: "刷屏",
  });
  await waitFor("the mute banner", () =>
    page(`return testid("mute-banner")?.innerText === "已被禁言（永久）";`),
  );
  await painted("muted");

  await sim.control("POST", "rooms/room-1/command", {
    cmd: "memberKicked",
    user_id: "u_alice",
    reason: "违规",
  });
  await waitFor("back in the lobby", () =>
    page(`return !!testid("rooms-lobby");`),
  );
  assert.ok(
    await page(
      `return document.body.innerText.includes("已被移出房间：违规");`,
    ),
  );

  await sim.control("POST", "rooms/room-2/command", {
    cmd: "memberBanned",
    user_id: "u_alice",
  });
  await page(
    `q('[data-testid="room-card"][data-room="room-2"] button').click(); return true;`,
  );
  await waitFor("the ban toast", () =>
    page(
      `return document.body.innerText.includes("你已被该房间拉黑，无法进入");`,
    ),
  );
  assert.ok(await page(`return !!testid("rooms-lobby");`));

  // A round under way before the user comes in: the chat shows its texts, the opening and the
  // bets on entering. Coming back after the next round has opened, the cancel of a bet older
  // than the 50 messages loaded shows only 注单已取消.
  await sim.control("POST", "rooms/settings", { bettingSeconds: 30, secondMs: 1000 });
  const say = (text, more = {}) =>
    sim.control("POST", "rooms/room-3/say", { uid: "u_bob", text, ...more });
  await say("大家好");
  await sim.control("POST", "rooms/room-3/round", { rounds: 2 });
  await say("庄 100");
  await page(
    `q('[data-testid="room-card"][data-room="room-3"] button').click(); return true;`,
  );
  const entered = await waitFor("the chat of the round under way", async () => {
    const shown = await bubbles();
    const found = ["|大家好", "issue.opening|开始下注", "|庄 100", "order.placed|下注 庄 100.00"].map(
      (b) => shown.find((s) => s.startsWith(b)),
    );
    return found.every(Boolean) ? found : null;
  });
  await painted("entered");
  await say("跟", { count: 55 });
  await say("取消");
  const canceled = async () => (await bubbles()).filter((b) => b.startsWith("order.canceled|"));
  await waitFor("the cancel", async () => (await canceled()).length === 1);
  assert.deepEqual(await canceled(), ["order.canceled|注单已取消 庄 100.00"]);
  // the round ends at once, and the next one opens
  await sim.control("POST", "rooms/settings", { secondMs: 20 });
  await waitFor("the next round's opening", async () =>
    (await bubbles()).some((b) => b.startsWith("issue.opening|") && b !== entered[1]),
  );
  await sim.control("POST", "rooms/settings", { secondMs: 1000 });
  assert.ok(await clickText("大厅"), "the back button reads 大厅");
  await waitFor("back in the lobby", () => page(`return !!testid("rooms-lobby");`));
  await page(
    `q('[data-testid="room-card"][data-room="room-3"] button').click(); return true;`,
  );
  await waitFor("the stored page", async () => (await bubbles()).length > 0);
  // the stored page is the first 50 rows; what the room says after re-entering (the next
  // round's steps) comes below them
  const shown = await everyBubble();
  assert.ok(shown.length >= 50, `${shown.length} rows`);
  const stored = shown.slice(0, 50);
  assert.deepEqual(
    stored.filter((b) => b.startsWith("order.")),
    ["order.canceled|注单已取消"],
  );
  await clickText("大厅");
  await waitFor("back in the lobby", () => page(`return !!testid("rooms-lobby");`));

  // Closing the window while in a room: the leave reaches chatsim before the window hides.
  const inside = async () =>
    (await sim.control("GET", "rooms")).members["room-1"]?.includes("u_alice") ?? false;
  await page(
    `q('[data-testid="room-card"][data-room="room-1"] button').click(); return true;`,
  );
  await waitFor("the room page again", () => page(`return !!testid("room-page");`));
  await waitFor("inside the room again", inside);
  await page(`void window.__VARNIK__.window("close"); return true;`);
  await waitFor("the leave", async () => !(await inside()));
  assert.ok(await page(`return !!testid("room-page");`));
});
