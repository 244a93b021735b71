// The window commands on the real binary, driven from the pages through the bridge: the switch
// from the login window to the main window after sign-in, a notification card reaching the
// notify window (and its click reaching the main window), and the live window reused.

import assert from "node:assert/strict";
import { after, before, test } from "node:test";

import { By, Origin } from "selenium-webdriver";

import { startApp, stopApp, switchToWindow, waitFor, withTimeout } from "./harness.mjs";
import { appBinary } from "./startup.mjs";
import {
  handleOf,
  inPage,
  invokeFrom,
  openWindows,
  recordEvents,
  recordedEvents,
  visibility,
  windowRect,
} from "./windows.mjs";

// Page loads and window changes on a busy two-core machine can take a while.
const SLOW_MS = 40000;
let app;

before(async () => {
  app = await startApp(appBinary());
  await waitFor(
    "the login window to be shown",
    async () => (await visibility(app, "login")) === "visible",
    SLOW_MS,
  );
});

after(async () => {
  await stopApp(app);
});

async function recorded(label, event, count) {
  return waitFor(
    `${count} "${event}" event(s) in ${label}`,
    async () => {
      const events = await recordedEvents(app, label, event);
      return events && events.length >= count ? events : null;
    },
    SLOW_MS,
  );
}

test("after sign-in the main window is reloaded and shown, and the login window goes after its delay", async () => {
  assert.equal(await visibility(app, "main"), "hidden");
  assert.deepEqual(await invokeFrom(app, "main", "main_window_is_foreground"), ["ok", false]);
  await inPage(app, "main", "window.__e2eBeforeSwitch = true;");
  const mainHandle = await handleOf(app, "main");

  // Called from the notify page, which outlives the switch: the login page that makes this call
  // after sign-in goes 500 ms later, and on a slow machine its answer could reach the driver
  // after its window has gone.
  assert.deepEqual(await invokeFrom(app, "notify", "switch_to_main_window"), ["ok", null]);

  await waitFor(
    "the main page to reload and be shown",
    async () => {
      const [reloaded, state] = await inPage(
        app,
        "main",
        "return [window.__e2eBeforeSwitch === undefined, document.visibilityState];",
      );
      return reloaded && state === "visible";
    },
    SLOW_MS,
  );
  await waitFor(
    "the login window to be destroyed",
    async () => !(await openWindows(app)).has("login"),
    SLOW_MS,
  );
  await waitFor("the destroy's last line", () => app.log().includes("登录窗口已销毁"), SLOW_MS);

  // The same main window (reloaded, not rebuilt); the login window's destroy is no close
  // request, so the app goes on running.
  const windows = await openWindows(app);
  assert.deepEqual(windows.get("main"), [mainHandle]);
  assert.equal(windows.has("login"), false);
  assert.equal(app.exitCode(), null);
  assert.deepEqual(await invokeFrom(app, "main", "main_window_is_foreground"), ["ok", true]);

  const log = app.log();
  const order = [
    "切换到主窗口...",
    "重新加载主窗口页面",
    "显示主窗口",
    "延迟销毁登录窗口",
    "登录窗口已销毁",
  ].map((line) => log.indexOf(line));
  assert.ok(
    order.every((at, i) => at >= 0 && (i === 0 || at > order[i - 1])),
    `the switch's lines in order (${order})`,
  );
});

test("a notification card reaches the notify window's page, and its click the main window", async () => {
  await recordEvents(app, "notify", "notification");
  assert.equal(await visibility(app, "notify"), "hidden");

  const card = {
    id: "card-1",
    channelId: "group-100",
    channelType: 2,
    title: "产品群",
    body: '今晚 8 点发布 "v2" \\ 🎉\n第二行',
    avatarText: "产",
    avatarColor: "#3b82f6",
    fromUid: "u-7",
    messageId: "m-42",
    unknownKey: "dropped",
  };
  const { fromUid: _, ...withoutSender } = card;
  const refused = await invokeFrom(app, "main", "push_notification", { payload: withoutSender });
  assert.equal(refused[0], "err");
  assert.match(refused[1], /fromUid/);
  assert.equal(
    await visibility(app, "notify"),
    "hidden",
    "a refused card does not show the window",
  );

  assert.deepEqual(await invokeFrom(app, "main", "push_notification", { payload: card }), [
    "ok",
    null,
  ]);
  // The same card in its array form, with an avatar address.
  const asArray = [
    "card-2",
    "user-9",
    1,
    "小王",
    "在吗？",
    "https://cdn.example/a.png",
    "王",
    "#f97316",
    "u-9",
    "m-43",
  ];
  assert.deepEqual(await invokeFrom(app, "main", "push_notification", { payload: asArray }), [
    "ok",
    null,
  ]);

  // Events keep their order, so a refused card that had been emitted would come first.
  const events = await recorded("notify", "notification", 2);
  assert.deepEqual(events, [
    {
      event: "notification",
      payload: {
        id: "card-1",
        channelId: "group-100",
        channelType: 2,
        title: "产品群",
        body: '今晚 8 点发布 "v2" \\ 🎉\n第二行',
        avatarUrl: null,
        avatarText: "产",
        avatarColor: "#3b82f6",
        fromUid: "u-7",
        messageId: "m-42",
      },
    },
    {
      event: "notification",
      payload: {
        id: "card-2",
        channelId: "user-9",
        channelType: 1,
        title: "小王",
        body: "在吗？",
        avatarUrl: "https://cdn.example/a.png",
        avatarText: "王",
        avatarColor: "#f97316",
        fromUid: "u-9",
        messageId: "m-43",
      },
    },
  ]);
  await waitFor(
    "the notify window to be shown",
    async () => (await visibility(app, "notify")) === "visible",
    SLOW_MS,
  );

  // A click on the card: the main window's page is told to open the conversation.
  await recordEvents(app, "main", "open-conversation");
  assert.deepEqual(
    await invokeFrom(app, "notify", "activate_main_and_open", {
      channelId: "group-100",
      channelType: 2,
    }),
    ["ok", null],
  );
  assert.deepEqual(await recorded("main", "open-conversation", 1), [
    { event: "open-conversation", payload: { channelId: "group-100", channelType: 2 } },
  ]);

  assert.deepEqual(await invokeFrom(app, "notify", "hide_notify_window"), ["ok", null]);
  await waitFor(
    "the notify window to be hidden",
    async () => (await visibility(app, "notify")) === "hidden",
    SLOW_MS,
  );
});

// The keys are listed inside the page: objects handed back through the driver lose their order.
test("the card's keys reach the page in the order of the card's fields", async () => {
  await recorded("notify", "notification", 1);
  const keys = await inPage(
    app,
    "notify",
    "return Object.keys(window.__e2eRecorded.notification[0].payload);",
  );
  assert.deepEqual(keys, [
    "id",
    "channelId",
    "channelType",
    "title",
    "body",
    "avatarUrl",
    "avatarText",
    "avatarColor",
    "fromUid",
    "messageId",
  ]);
  const clickKeys = await inPage(
    app,
    "main",
    "return Object.keys(window.__e2eRecorded['open-conversation'][0].payload);",
  );
  assert.deepEqual(clickKeys, ["channelId", "channelType"]);
});

// The notify window's place for a wanted height: 360 logical pixels wide, its right edge 12 and
// its bottom edge 60 logical pixels in from the screen's (one monitor at the origin, scale 1).
//
// The window is shown by a card, and its page hides it again once its last card has gone (5 s
// after it came, unless the pointer is on it) or sizes it again whenever its cards change. A
// hidden window reads as {x: 0, y: 0, width: 360, height: 120}, and a resize_notify call does not
// show it: so the cases run with one card, held under the pointer, and the page's own sizing
// done, however long the calls take on a busy machine.
async function notifyGeometryCases(heights) {
  const [ratio, screenWidth, screenHeight] = await inPage(
    app,
    "notify",
    "return [window.devicePixelRatio, window.screen.width, window.screen.height];",
  );
  if (ratio !== 1) return `scale factor ${ratio}, not 1`;
  const placeFor = (h) => ({
    x: screenWidth - 360 - 12,
    y: screenHeight - h - 60,
    width: 360,
    height: h,
  });
  const isAt = (rect, wanted) =>
    ["x", "y", "width", "height"].every((key) => rect[key] === wanted[key]);
  const cardCount = () =>
    inPage(
      app,
      "notify",
      'return document.querySelectorAll("[data-testid=notification-card]").length;',
    );

  // Cards left by earlier cases would go during the checks and make the page resize the window.
  await waitFor("the earlier cards to go", async () => (await cardCount()) === 0, SLOW_MS);
  const card = ["card-g", "user-1", 1, "t", "b", null, "a", "#000", "u-1", "m-g"];
  await waitFor(
    "one card in the shown notify window, under the pointer",
    async () => {
      const driver = await switchToWindow(app, "notify");
      const cards = await withTimeout(
        driver.findElements(By.css("[data-testid=notification-card]")),
        "find the cards",
      );
      // None yet, or the window hidden by the page's own hide for the list it had before.
      if (cards.length === 0 || (await visibility(app, "notify")) !== "visible") {
        assert.deepEqual(await invokeFrom(app, "main", "push_notification", { payload: card }), [
          "ok",
          null,
        ]);
        return false;
      }
      await withTimeout(
        driver
          .actions()
          .move({ origin: cards[cards.length - 1] })
          .perform(),
        "hover the card",
      );
      return (await cardCount()) === 1 && (await visibility(app, "notify")) === "visible";
    },
    SLOW_MS,
  );
  await waitFor(
    "the notify window sized to its card by its page",
    async () => {
      const content = await inPage(
        app,
        "notify",
        'return Math.ceil(document.querySelector("[data-window=notify]").getBoundingClientRect().height);',
      );
      return isAt(await windowRect(app, "notify"), placeFor(content));
    },
    SLOW_MS,
  );

  for (const height of heights) {
    const wanted = placeFor(Math.max(height, 1));
    assert.deepEqual(await invokeFrom(app, "main", "resize_notify", { height }), ["ok", null]);
    let last;
    try {
      await waitFor(
        `the notify window at ${JSON.stringify(wanted)} for height ${height}`,
        async () => {
          last = await windowRect(app, "notify");
          return isAt(last, wanted);
        },
        10000,
      );
    } catch {
      assert.deepEqual(
        { x: last?.x, y: last?.y, width: last?.width, height: last?.height },
        wanted,
        `height ${height}`,
      );
    }
  }
  // The pointer leaves: the card goes in its own time.
  const driver = await switchToWindow(app, "notify");
  await withTimeout(
    driver.actions().move({ origin: Origin.VIEWPORT, x: 1, y: 0 }).perform(),
    "move the pointer off the card",
  );
  return null;
}

test("resize_notify places the notify window at the screen's bottom-right corner", async (t) => {
  const skipped = await notifyGeometryCases([120, 300]);
  if (skipped) t.skip(skipped);
});

test("resize_notify also makes the notify window smaller", async (t) => {
  const skipped = await notifyGeometryCases([80, 0, -20]);
  if (skipped) t.skip(skipped);
});

test("the live window is built once and reused with a new route", async () => {
  assert.equal((await openWindows(app)).has("live"), false);
  // The route as the page's own URL parser makes it from "#/live?" and the query.
  const routeOf = (query) =>
    inPage(app, "live", "return new URL('#/live?' + arguments[0], location.href).hash;", query);
  const routeIs = async (query) => {
    const [hash, expected] = [
      await inPage(app, "live", "return location.hash;"),
      await routeOf(query),
    ];
    return hash === expected;
  };

  const first = "room=1&tag=%E7%9B%B4&name=直播 A";
  assert.deepEqual(
    await invokeFrom(app, "main", "open_live_window", { query: first, title: "直播 A" }),
    ["ok", null],
  );
  const liveHandle = await handleOf(app, "live");
  await waitFor("the first route", () => routeIs(first), SLOW_MS);
  await waitFor(
    "the live window to be shown",
    async () => (await visibility(app, "live")) === "visible",
    SLOW_MS,
  );
  await inPage(app, "live", "window.__e2eFirstPage = true;");

  // A quote and a backslash travel inside the script's string literal, not out of it.
  const second = 'room=2&say="hi"\\path&x=1';
  assert.deepEqual(
    await invokeFrom(app, "main", "open_live_window", { query: second, title: "直播 B" }),
    ["ok", null],
  );
  await waitFor("the second route", () => routeIs(second), SLOW_MS);

  // One live window; its page starts over on the new route (the live page reloads itself when
  // its hash changes, which is how a reused window switches streams).
  await waitFor(
    "the live page to start over",
    async () => (await inPage(app, "live", "return window.__e2eFirstPage === true;")) === false,
    SLOW_MS,
  );
  const windows = await openWindows(app);
  assert.deepEqual(windows.get("live"), [liveHandle]);
  assert.equal(await visibility(app, "live"), "visible");
});
