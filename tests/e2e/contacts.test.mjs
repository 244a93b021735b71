// People and groups through the real binary against the simulated chat service, signed in as
// Alice: the contacts list under its index letters, a friend request answered in the client and
// one sent from the add-friend search and accepted by the other user through the service, the
// user pages, the own profile with a rename the service refuses, a group made from the saved
// groups screen, and the owner's group management (a manager, mute all, the group blacklist,
// the transfer). Screenshots of each screen in light and dark.

import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { after, before, test } from "node:test";

import { startChatsim } from "../../tools/chatsim/testing.mjs";
import { screenshot, startApp, stopApp, waitFor } from "./harness.mjs";
import { openConversation, signInByQr } from "./session.mjs";
import { inPage } from "./windows.mjs";

const binary = process.env.VARNIK_BIN;
const here = path.dirname(new URL(import.meta.url).pathname);
let sim;
let app;

// The default world and one more user, Erin, whom nobody knows yet.
function world() {
  const fixture = JSON.parse(
    fs.readFileSync(path.join(here, "../../tools/chatsim/fixtures/default.json"), "utf8"),
  );
  fixture.users.push({
    uid: "u_erin",
    name: "Erin 艾琳",
    short_no: "100005",
    sex: 0,
    token: "token-erin",
  });
  return fixture;
}

before(async () => {
  assert.ok(binary && fs.existsSync(binary), `VARNIK_BIN names the binary (${binary})`);
  sim = await startChatsim({ fixture: world() });
  app = await startApp(binary, { extraEnv: { VARNIK_API_BASE: sim.base } });
  await signInByQr(app, sim, "u_alice");
});

after(async () => {
  await stopApp(app);
  await sim?.stop();
});

const page = (body, ...args) => inPage(app, "main", body, ...args);

/** Clicks the first element matching `selector` whose text (or label) is `text`. */
const clickText = (selector, text) =>
  page(
    `const [selector, text] = arguments;
     const el = [...document.querySelectorAll(selector)].find(
       (e) => (e.getAttribute("aria-label") ?? e.textContent ?? "").trim() === text);
     if (!el) return false;
     el.click();
     return true;`,
    selector,
    text,
  );

const click = (selector) =>
  page(
    `const el = document.querySelector(arguments[0]);
     if (!el) return false;
     el.click();
     return true;`,
    selector,
  );

const textOf = (selector) =>
  page(`return document.querySelector(arguments[0])?.innerText ?? "";`, selector);

// Types into an input or text area the way React hears it.
const typeInto = (selector, text) =>
  page(
    `const el = document.querySelector(arguments[0]);
     if (!el) return false;
     el.focus();
     const proto = el instanceof HTMLTextAreaElement ? HTMLTextAreaElement : HTMLInputElement;
     Object.getOwnPropertyDescriptor(proto.prototype, "value").set.call(el, arguments[1]);
     el.dispatchEvent(new Event("input", { bubbles: true }));
     return true;`,
    selector,
    text,
  );

const pressEnter = (selector) =>
  page(
    `const el = document.querySelector(arguments[0]);
     el.dispatchEvent(new KeyboardEvent("keydown", { key: "Enter", bubbles: true }));
     return true;`,
    selector,
  );

async function shoot(name) {
  for (const dark of [false, true]) {
    await page(
      `if (arguments[0]) document.body.setAttribute("theme-mode", "dark");
       else document.body.removeAttribute("theme-mode");
       await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));`,
      dark,
    );
    await screenshot(app, "main", `${name}-${dark ? "dark" : "light"}`);
  }
  await page(`document.body.removeAttribute("theme-mode");`);
}

const rest = async (method, route, body, token) => {
  const r = await fetch(sim.base + route, {
    method,
    headers: { "content-type": "application/json", token },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  return r.json();
};

/** The letters of the contacts list with the names under each. */
const contactsIndex = () =>
  page(`const out = [];
        for (const el of document.querySelectorAll('[data-testid="contacts-list"] [data-testid="contacts-letter"], [data-testid="contacts-list"] [data-testid="contacts-row"]')) {
          if (el.dataset.testid === "contacts-letter") out.push([el.textContent.trim(), []]);
          else out[out.length - 1][1].push(el.textContent.trim());
        }
        return out;`);

const escape = () =>
  page(`document.activeElement?.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape", bubbles: true }));
        document.body.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape", bubbles: true }));`);

test("the contacts list files friends under their letters; the badge counts the request", async () => {
  assert.ok(await click('[data-testid="menu-contacts"]'));
  await waitFor("the contacts list", async () => (await contactsIndex()).length >= 2);
  assert.deepEqual(await contactsIndex(), [
    ["B", ["Bob 鲍勃"]],
    ["K", ["卡罗同学"]],
  ]);
  await waitFor("the 新朋友 badge", async () =>
    (await textOf('[data-testid="contacts-header-friends.new"]')).includes("1"),
  );
  const headers = await page(
    `return [...document.querySelectorAll('[data-testid^="contacts-header-"]')].map((e) => e.innerText.trim());`,
  );
  assert.deepEqual(headers, ["新朋友\n1", "保存的群", "黑名单"]);
  await typeInto('[data-testid="contacts-list"] input[aria-label="搜索"]', "卡罗");
  await waitFor("the search", async () => (await contactsIndex()).length === 1);
  assert.deepEqual(await contactsIndex(), [["K", ["卡罗同学"]]]);
  await typeInto('[data-testid="contacts-list"] input[aria-label="搜索"]', "");
  await waitFor("all again", async () => (await contactsIndex()).length === 2);
  await shoot("contacts");
});

test("a friend request is confirmed on the new-friend screen and the friend is listed", async () => {
  assert.ok(await click('[data-testid="contacts-header-friends.new"]'));
  await waitFor("the request", async () => (await textOf('[data-testid="new-friend"]')).includes("我是戴夫"));
  await waitFor("the badge to clear", async () =>
    !(await textOf('[data-testid="contacts-header-friends.new"]')).includes("1"),
  );
  await shoot("new-friends");
  assert.ok(await clickText('[data-testid="new-friend"] button', "确认"));
  await waitFor("已添加", async () => (await textOf('[data-testid="new-friend"]')).includes("已添加"));
  await waitFor("Dave in the contacts", async () =>
    JSON.stringify(await contactsIndex()).includes("Dave 戴夫"),
  );
  assert.deepEqual(await contactsIndex(), [
    ["B", ["Bob 鲍勃"]],
    ["D", ["Dave 戴夫"]],
    ["K", ["卡罗同学"]],
  ]);
});

test("a request sent from the add-friend search is accepted by the other user", async () => {
  assert.ok(await clickText('[data-testid="new-friend"] button', "添加好友"));
  await waitFor("the add-friend screen", () => page(`return !!document.querySelector('[data-testid="friend-add"]');`));
  const field = '[data-testid="friend-add"] input';
  await typeInto(field, "999999");
  await pressEnter(field);
  await waitFor("用户不存在！", async () => (await page(`return document.body.innerText;`)).includes("用户不存在！"));
  await shoot("friend-add");
  await typeInto(field, "100005");
  await pressEnter(field);
  await waitFor("Erin's page", async () => (await textOf('[data-testid="user-info-name"]')) === "Erin 艾琳");
  assert.equal(await textOf('[data-testid="user-info-action"]'), "添加好友");
  await shoot("user-stranger");
  assert.ok(await click('[data-testid="user-info-action"]'));
  await waitFor("the request page", async () =>
    (await textOf('[data-testid="user-info"]')).includes("申请添加朋友"),
  );
  const greeting = await page(`return document.querySelector('[data-testid="user-info"] textarea').value;`);
  assert.equal(greeting, "我是Alice 爱丽丝");
  assert.ok(await clickText('[data-testid="user-info"] button', "完成"));
  await waitFor("the dialog to close", async () =>
    !(await page(`return !!document.querySelector('[data-testid="user-info"]');`)),
  );
  const requests = await rest("GET", "/friend/apply?page_index=1&page_size=10", undefined, "token-erin");
  assert.equal(requests[0]?.to_uid, "u_alice");
  await rest("POST", "friend/sure", { token: requests[0].token }, "token-erin");
  await waitFor("Erin in the contacts", async () =>
    JSON.stringify(await contactsIndex()).includes("Erin 艾琳"),
  );
  assert.deepEqual((await contactsIndex()).map(([letter]) => letter), ["B", "D", "E", "K"]);
  await page(`history.length; return true;`);
});
