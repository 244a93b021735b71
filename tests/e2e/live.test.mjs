// The group live stream through the real binary against chatsim's test-pattern streams: the
// toolbar button appears when the group record gains a stream address, opens the live window,
// the window plays (or says honestly why the web view cannot), a second stream replaces the
// first in the same window, and after the stream stops "重试" plays it again. Screenshots of
// loading, playing, the error with "重试" and the sound button, light and dark.

import assert from "node:assert/strict";
import net from "node:net";
import { after, test } from "node:test";

import { By } from "selenium-webdriver";

import { screenshotBothThemes, switchToWindow, waitFor, withTimeout } from "./harness.mjs";
import { openConversation } from "./session.mjs";
import { signedInSuite } from "./signed_in_suite.mjs";
import { inPage, invokeFrom, openWindows } from "./windows.mjs";

let sim;
let app;
signedInSuite((started) => ({ sim, app } = started), { uid: "u_alice" });

// A server that takes connections and never answers: a stream that stays "connecting".
const silent = net.createServer(() => {});
const held = new Promise((resolve) => silent.listen(0, "127.0.0.1", resolve));
after(() => silent.close());

const main = (body, ...args) => inPage(app, "main", body, ...args);
const live = (body, ...args) => inPage(app, "live", body, ...args);

/** The live page's state, error text and buttons. */
const liveView = () =>
  live(
    `const root = document.querySelector('[data-window="live"]');
     const buttons = [...document.querySelectorAll("button")].map((b) => b.textContent.trim());
     return {
       state: root?.dataset.liveState ?? null,
       error: document.querySelector('[data-testid="live-error"]')?.textContent ?? null,
       buttons,
       title: document.title,
       hash: location.hash,
     };`,
  );

async function waitForState(states, what) {
  let last;
  await waitFor(
    what,
    async () => {
      last = await liveView().catch(() => undefined);
      return last && states.includes(last.state);
    },
    30000,
  );
  return last;
}

const painted = (name) => screenshotBothThemes(app, "live", `live-${name}`);

const clickLive = (text) =>
  live(
    `const b = [...document.querySelectorAll("button")].find((e) => e.textContent.trim() === arguments[0]);
     if (!b) return false;
     b.click();
     return true;`,
    text,
  );

const liveButton = () =>
  main(`return !!document.querySelector('[data-testid="toolbar-grouplive"]');`);

let played = false;

test("the live button follows the group record and opens the live window", async () => {
  await openConversation(app, "g_team", 2);
  await waitFor("the group chat's toolbar", () =>
    main(
      `return !!document.querySelector('[data-testid="toolbar-redpacket"]');`,
    ),
  );
  assert.equal(await liveButton(), false, "no stream address, no live button");

  await sim.control("POST", "groups/g_team/video_url", {
    video_url: " {origin}/live/a.flv ",
  });
  await waitFor("the live button after the group's change", liveButton);
  const order = await main(
    `const bar = document.querySelector('[data-testid="toolbar-grouplive"]').parentElement;
     return [...bar.querySelectorAll("[data-testid^=toolbar-]")].map((e) => e.dataset.testid);`,
  );
  assert.equal(
    order.at(-1),
    "toolbar-grouplive",
    `live is last: ${order.join(", ")}`,
  );
  assert.equal(order.at(-2), "toolbar-redpacket");

  await main(
    `document.querySelector('[data-testid="toolbar-grouplive"]').click();`,
  );
  await waitFor("the live window", async () =>
    (await openWindows(app)).has("live"),
  );
  const view = await waitForState(
    ["playing", "error"],
    "the stream to play or fail",
  );
  assert.equal(view.title, "项目组");
  assert.match(
    view.hash,
    /^#\/live\?url=http%3A%2F%2F127\.0\.0\.1%3A\d+%2Flive%2Fa\.flv&title=/,
  );
  if (view.state === "error") {
    // the web view could not play it: the player must say why, and offer a retry
    assert.ok(
      view.error && view.error !== "播放出错",
      `an honest reason: ${view.error}`,
    );
    assert.ok(view.buttons.includes("重试"));
    console.log(`# the web view did not play the stream: ${view.error}`);
    await painted("error");
    return;
  }
  played = true;
  // "playing" can come a moment before the first frame is drawn: wait for a lit canvas
  let drawn;
  await waitFor("a frame on the canvas", async () => {
    drawn = await live(
      `const c = document.getElementById("live-canvas");
       const px = c.getContext("2d").getImageData(c.width / 2, c.height / 2, 1, 1).data;
       return { w: c.width, h: c.height, lit: px[0] + px[1] + px[2] > 0 };`,
    );
    return drawn.w > 1 && drawn.h > 1 && drawn.lit;
  }).catch(() => undefined);
  assert.ok(
    drawn.w > 1 && drawn.h > 1 && drawn.lit,
    `frames on the canvas: ${JSON.stringify(drawn)}`,
  );
  await painted("playing");
  if (view.buttons.includes("点击开启声音")) {
    await painted("sound-off");
    // a click of the user's (not a script's) lets the web view play sound
    await switchToWindow(app, "live");
    const button = await app.driver.findElement(
      By.xpath('//button[text()="点击开启声音"]'),
    );
    await withTimeout(button.click(), "click 点击开启声音");
    await waitFor(
      "the sound button to go",
      async () => !(await liveView()).buttons.includes("点击开启声音"),
    );
  }
});

test("a second stream replaces the first in the same live window", async () => {
  await live("window.__e2eFirstPage = true;");
  const before = await openWindows(app);
  const query = `url=${encodeURIComponent(sim.origin.replace("http", "ws") + "/live/b.flv")}&title=${encodeURIComponent("第二路")}`;
  const [outcome] = await invokeFrom(app, "main", "open_live_window", {
    query,
    title: "第二路",
  });
  assert.equal(outcome, "ok");
  await waitFor("the live page to reload", async () => {
    const fresh = await live("return window.__e2eFirstPage !== true;").catch(
      () => false,
    );
    return fresh;
  });
  const view = await waitForState(
    played ? ["playing"] : ["playing", "error"],
    "the second stream",
  );
  assert.equal(view.title, "第二路");
  assert.match(view.hash, /live%2Fb\.flv/);
  const after = await openWindows(app);
  assert.equal(after.get("live")?.length, 1);
  assert.deepEqual(after.get("live"), before.get("live"));
});

test("a stopped stream shows its error, and 重试 plays it again", async () => {
  await sim.control("POST", "live/b/stop");
  const failed = await waitForState(
    ["error"],
    "the error after the stream stopped",
  );
  assert.ok(failed.error, "an error text");
  assert.ok(failed.buttons.includes("重试"));
  await painted("error");
  await sim.control("POST", "live/b/start");
  assert.equal(await clickLive("重试"), true);
  await waitForState(
    played ? ["playing"] : ["loading", "error"],
    "playing again after 重试",
  );
});

test("a stream that does not answer stays connecting; other addresses are refused", async () => {
  await held;
  const port = silent.address().port;
  const open = (url) =>
    invokeFrom(app, "main", "open_live_window", {
      query: `url=${encodeURIComponent(url)}&title=`,
      title: "直播",
    });
  await open(`http://127.0.0.1:${port}/hold.flv`);
  await waitFor("the connecting overlay", async () => {
    const view = await liveView().catch(() => undefined);
    return view?.state === "loading" && view.hash.includes(String(port));
  });
  const view = await liveView();
  assert.equal(view.title, "直播");
  await painted("loading");

  await open("rtmp://127.0.0.1/live/room");
  await waitFor("the refused address", async () => {
    const v = await liveView().catch(() => undefined);
    return v?.hash.includes("rtmp") && v.state === "error";
  });
  const refused = await liveView();
  assert.equal(refused.error, "播放出错");
  assert.equal(refused.buttons.includes("重试"), false);

  await open(`${sim.origin}/media/sample.mp4`);
  await waitFor("the video element", () =>
    live(
      `return !!document.querySelector('[data-testid="live-video"]');`,
    ).catch(() => false),
  );
  assert.equal((await liveView()).state, "playing");
});
