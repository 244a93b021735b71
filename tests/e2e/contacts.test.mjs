// People and groups through the real binary against the simulated chat service, signed in as
// Alice: the contacts list under its index letters, a friend request answered in the client and
// one sent from the add-friend search and accepted by the other user through the service, the
// user pages, the own profile with a rename the service refuses, a group made from the saved
// groups screen, and the owner's group management (a manager, mute all, the group blacklist,
// the transfer). Screenshots of each screen in light and dark.

import assert from "node:assert/strict";
import fs from "node:fs";
import { after, before, test } from "node:test";

import { startChatsim } from "../../tools/chatsim/testing.mjs";
import { defaultWorld, erin } from "./default_world.mjs";
import { screenshotBothThemes, startApp, stopApp, waitFor } from "./harness.mjs";
import { openConversation, signInByQr } from "./session.mjs";
import { chatDbOf, queryChatDb } from "./startup.mjs";
import { inPage } from "./windows.mjs";

const binary = process.env.VARNIK_BIN;
let sim;
let app;

// The default world and one more user, Erin, whom nobody knows yet.
function world() {
  const fixture = defaultWorld();
  fixture.users.push(erin("Erin 艾琳"));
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

// Elements in a view that is not shown (a page under another in a view stack) have no boxes.
const SHOWN = `const shown = (e) => e.getClientRects().length > 0;`;

/** Clicks the first shown element matching `selector` whose text (or label) is `text`. */
const clickText = (selector, text) =>
  page(
    `${SHOWN}
     const [selector, text] = arguments;
     const el = [...document.querySelectorAll(selector)].find(
       (e) => shown(e) && (e.getAttribute("aria-label") ?? e.textContent ?? "").trim() === text);
     if (!el) return false;
     el.click();
     return true;`,
    selector,
    text,
  );

const click = (selector) =>
  page(
    `${SHOWN}
     const el = [...document.querySelectorAll(arguments[0])].find(shown);
     if (!el) return false;
     el.click();
     return true;`,
    selector,
  );

const textOf = (selector) =>
  page(
    `${SHOWN}
     return [...document.querySelectorAll(arguments[0])].find(shown)?.innerText ?? "";`,
    selector,
  );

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

const shoot = (name) => screenshotBothThemes(app, "main", name);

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

/** Goes back through every page pushed onto the middle column. */
async function leftToRoot() {
  await page(`for (let i = 0; i < 10; i++) {
                const top = document.querySelector('[data-view-queue="left"] > div:not([aria-hidden]):not([hidden])');
                if (!top) return true;
                top.querySelector('[aria-label="返回"]')?.click();
                await new Promise((r) => setTimeout(r, 100));
              }
              return false;`);
  await waitFor("the middle column's root", () =>
    page(`return !document.querySelector('[data-view-queue="left"] > div:not([aria-hidden])');`),
  );
}

/** Right-clicks the contact's row in the contacts list. */
const openContactMenu = (uid) =>
  page(
    `const row = document.querySelector('[data-testid="contacts-row"][data-uid="' + arguments[0] + '"]');
     const r = row.getBoundingClientRect();
     row.dispatchEvent(new MouseEvent("contextmenu", { bubbles: true, cancelable: true, button: 2,
       clientX: r.left + 40, clientY: r.top + 10 }));`,
    uid,
  );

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
  // the row turns "已添加", then leaves with the request the service deletes
  await waitFor("the request gone", async () => !(await textOf('[data-testid="new-friend"]')).includes("确认"));
  await waitFor("Dave in the contacts", async () =>
    JSON.stringify(await contactsIndex()).includes("Dave 戴夫"),
  );
  assert.deepEqual(await contactsIndex(), [
    ["B", ["Bob 鲍勃"]],
    ["D", ["Dave 戴夫"]],
    ["K", ["卡罗同学"]],
  ]);
});

test("a request that arrives while the new-friend screen is shown lists itself and counts", async () => {
  await rest("POST", "friend/apply", { to_uid: "u_alice", remark: "我是艾琳", vercode: "vc_u_alice" }, "token-erin");
  await waitFor("Erin's request listed", async () => (await textOf('[data-testid="new-friend"]')).includes("我是艾琳"));
  await waitFor("the tab's badge", async () => (await textOf('[data-testid="menu-contacts-badge"]')) === "1");
  const stored = await page(`return JSON.parse(localStorage.getItem("u_alicefriendApplys") ?? "[]");`);
  assert.deepEqual(
    stored.map((a) => [a.uid, a.to_name, a.remark, a.status, a.unread]),
    [["u_erin", "Erin 艾琳", "我是艾琳", 0, true]],
  );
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

test("a friend's user page from the context menu; sharing offers the conversations", async () => {
  await leftToRoot();
  await openContactMenu("u_carol");
  await waitFor("the context menu", async () =>
    (await textOf('[data-testid="contacts-context-menu"]')).includes("分享给朋友..."),
  );
  assert.equal(await textOf('[data-testid="contacts-context-menu"]'), "查看资料\n分享给朋友...");
  assert.ok(await clickText('[data-testid="contacts-context-menu"] button', "查看资料"));
  await waitFor("Carol's page", async () => (await textOf('[data-testid="user-info-name"]')) === "卡罗同学");
  const card = await textOf('[data-testid="user-info"]');
  assert.ok(card.includes("昵称：Carol 卡罗"), card);
  assert.ok(card.includes("Varnik号：100003"), card);
  assert.equal(await textOf('[data-testid="user-info-action"]'), "发送消息");
  await shoot("user-friend");
  assert.ok(await click('[data-testid="user-info-action"]'));
  await waitFor("Carol's conversation", () =>
    page(`return document.querySelector('[data-testid="conversation-page"]')?.dataset.channel === "u_carol-1";`),
  );
  await waitFor("the row highlighted", () =>
    page(`return document.querySelector('[data-testid="contacts-row"][data-uid="u_carol"]').getAttribute("aria-selected") === "true";`),
  );

  await openContactMenu("u_bob");
  assert.ok(await clickText('[data-testid="contacts-context-menu"] button', "分享给朋友..."));
  await waitFor("the conversation picker", async () =>
    (await textOf('[data-testid="conversation-select"]')).includes("分享名片"),
  );
  assert.ok(
    await page(`const row = [...document.querySelectorAll('[data-testid="conversation-select-row"]')]
                  .find((r) => r.textContent.includes("项目组"));
                row?.click();
                return !!row;`),
  );
  assert.ok(await click('[data-testid="conversation-select-finish"]'));
  await waitFor("分享成功！", async () => (await page(`return document.body.innerText;`)).includes("分享成功！"));
  const shared = await waitFor("the card at the service", async () =>
    (await sim.control("GET", "received?uid=u_alice")).sends.find(
      (s) => s.channel_id === "g_team" && s.payload?.type === 7,
    ),
  );
  assert.equal(shared?.payload.uid, "u_bob");
  assert.equal(shared?.payload.name, "Bob 鲍勃");
});

test("the own profile: a rename the service refuses keeps the old name; the QR card", async () => {
  assert.ok(await click('[data-testid="menu-avatar"]'));
  assert.ok(await click('[data-testid="drawer-profile"]'));
  await waitFor("the profile", async () => (await textOf('[data-testid="me-info"]')).includes("性别"));
  const profile = await textOf('[data-testid="profile-dialog"]');
  for (const text of ["个人信息", "Alice 爱丽丝", "名字", "Varnik号", "100001", "我的二维码", "性别", "女"]) {
    assert.ok(profile.includes(text), `${text} in ${profile}`);
  }
  await shoot("me-info");
  await sim.control("POST", "faults/route_fail", {
    path: "user/current",
    method: "PUT",
    status: 400,
    msg: "名字含有敏感词",
  });
  assert.ok(await clickText('[data-testid="me-info"] button', "名字Alice 爱丽丝"));
  await waitFor("the name editor", async () => (await textOf('[data-testid="profile-dialog"]')).includes("修改名字"));
  const finishDisabled = () =>
    page(`return [...document.querySelectorAll('[data-testid="profile-dialog"] button')].find((b) => b.textContent.trim() === "完成")?.disabled;`);
  assert.equal(await finishDisabled(), true);
  await typeInto('[data-testid="profile-dialog"] textarea', "a".repeat(21));
  assert.equal(await finishDisabled(), true);
  await typeInto('[data-testid="profile-dialog"] textarea', "新名字");
  assert.equal(await finishDisabled(), false);
  assert.ok(await clickText('[data-testid="profile-dialog"] button', "完成"));
  await waitFor("the service's message", async () =>
    (await page(`return document.body.innerText;`)).includes("名字含有敏感词"),
  );
  await waitFor("back on the profile", async () => (await textOf('[data-testid="me-info-name"]')) === "Alice 爱丽丝");
  const state = await sim.control("GET", "state");
  assert.equal(state.users.find((u) => u.uid === "u_alice").name, "Alice 爱丽丝");
  assert.ok(await clickText('[data-testid="me-info"] button', "我的二维码"));
  await waitFor("the QR code", () =>
    page(`return !!document.querySelector('[data-testid="qrcode-my"] svg[data-qrcode]');`),
  );
  assert.ok((await textOf('[data-testid="qrcode-my"]')).includes("扫一扫上面的二维码图案，加我Varnik"));
  await shoot("qrcode-my");
  await escape();
  await waitFor("the profile closed", async () => !(await page(`return !!document.querySelector('[data-testid="profile-dialog"]');`)));
  await page(`document.querySelector('[data-testid="drawer-backdrop"]')?.click();`);
});

/** Clicks the row of a picker (index table or dialog) whose text contains `name`. */
const pickRow = (selector, name) =>
  page(
    `${SHOWN}
     const row = [...document.querySelectorAll(arguments[0])].find((r) => shown(r) && r.textContent.includes(arguments[1]));
     row?.click();
     return !!row;`,
    selector,
    name,
  );

const groupsOf = async (uid) =>
  (await sim.control("GET", "state")).groups.filter((g) =>
    g.members.some((m) => m.uid === uid && !m.is_deleted),
  );

test("saved groups: 新建群 makes a group of the chosen contacts", async () => {
  await leftToRoot();
  assert.ok(await click('[data-testid="contacts-header-groups.save"]'));
  await waitFor("the saved group", async () => (await textOf('[data-testid="group-save"]')).includes("项目组"));
  await shoot("group-save");
  const before = (await groupsOf("u_alice")).length;
  assert.ok(await clickText('[data-testid="group-save"] button', "新建群"));
  await waitFor("the contacts picker", async () =>
    (await textOf('[data-testid="contacts-select"]')).includes("联系人选择"),
  );
  assert.ok(await pickRow('[data-testid="contacts-select"] [data-testid="index-table-row"]', "Bob 鲍勃"));
  assert.ok(await pickRow('[data-testid="contacts-select"] [data-testid="index-table-row"]', "Erin 艾琳"));
  await shoot("contacts-select");
  assert.ok(await clickText('[data-testid="contacts-select"] button', "完成"));
  await waitFor("the new group", async () => (await groupsOf("u_alice")).length === before + 1);
  const made = (await groupsOf("u_alice")).at(-1);
  assert.deepEqual(
    made.members.map((m) => [m.uid, m.role]).sort(),
    [["u_alice", 1], ["u_bob", 0], ["u_erin", 0]],
  );
  await waitFor("the picker to close", async () =>
    !(await page(`return !!document.querySelector('[data-view-queue="left"] > div:not([aria-hidden]):not([hidden]) [data-testid="contacts-select"]');`)),
  );
});

test("a person chat's add tile makes a group with both people and opens it", async () => {
  await openConversation(app, "u_carol", 1);
  await waitFor("Carol's conversation", () =>
    page(`return document.querySelector('[data-testid="conversation-page"]')?.dataset.channel === "u_carol-1";`),
  );
  assert.ok(await clickText("button", "聊天信息"));
  await waitFor("the add tile", () => page(`return !!document.querySelector('[data-testid="members-add-tile"]');`));
  assert.ok(await click('[data-testid="members-add-tile"]'));
  await waitFor("the dialog", async () => (await textOf('[data-testid="group-new"]')).includes("创建群"));
  const candidates = await page(
    `return [...document.querySelectorAll('[data-testid="group-new-candidate"]')].map((e) => e.textContent.trim());`,
  );
  assert.ok(!candidates.some((c) => c.includes("卡罗")), `Carol is not offered: ${candidates}`);
  assert.ok(await clickText('[data-testid="group-new"] button', "确定"));
  await waitFor("请选择联系人", async () => (await page(`return document.body.innerText;`)).includes("请选择联系人"));
  assert.ok(await pickRow('[data-testid="group-new-candidate"]', "Dave 戴夫"));
  await waitFor("the count", async () => (await textOf('[data-testid="group-new"]')).includes("1 人已选"));
  await shoot("group-new");
  const before = (await groupsOf("u_carol")).length;
  assert.ok(await clickText('[data-testid="group-new"] button', "确定"));
  await waitFor("the group of three", async () => (await groupsOf("u_carol")).length === before + 1);
  const made = (await groupsOf("u_carol")).at(-1);
  assert.deepEqual(made.members.map((m) => m.uid).sort(), ["u_alice", "u_carol", "u_dave"]);
  await waitFor("its conversation opens", () =>
    page(`return document.querySelector('[data-testid="conversation-page"]')?.dataset.channel === arguments[0] + "-2";`, made.group_no),
  );
});

const panelText = () => textOf('[data-testid="channel-settings-panel"]');
const memberRoles = async () =>
  Object.fromEntries(
    (await sim.control("GET", "state")).groups
      .find((g) => g.group_no === "g_team")
      .members.map((m) => [m.uid, [m.role, m.status]]),
  );

test("群管理: blacklist and back, a new manager, mute all, the transfer", async () => {
  await openConversation(app, "g_team", 2);
  await waitFor("the group", () =>
    page(`return document.querySelector('[data-testid="conversation-page"]')?.dataset.channel === "g_team-2";`),
  );
  assert.ok(await clickText("button", "聊天信息"));
  await waitFor("the panel", async () => (await panelText()).includes("群管理"));
  assert.ok((await panelText()).includes("消息回执"));
  assert.ok(await clickText('[data-testid="channel-settings-panel"] button', "群二维码"));
  await waitFor("the group QR code", () =>
    page(`return !!document.querySelector('[data-testid="channel-settings-panel"] svg[data-qrcode]');`),
  );
  assert.match(await panelText(), /该二维码7天内\(\d{4}-\d{2}-\d{2}\)前有效，重新进入将更新/);
  await shoot("group-qrcode");
  assert.ok(await click('[data-testid="channel-settings-panel"] [aria-label="返回"]'));
  await waitFor("the panel again", async () => (await panelText()).includes("群管理"));
  assert.ok(await clickText('[data-testid="members-grid"] button', "移除"));
  const memberList = () => textOf('[data-testid="subscriber-list"]');
  await waitFor("the member list", async () => (await memberList()).includes("没有更多了"));
  const list = await memberList();
  assert.ok(list.includes("群主") && list.includes("管理员"), list);
  await shoot("member-list");
  assert.ok(await click('[data-testid="channel-settings-panel"] [aria-label="返回"]'));
  await waitFor("the panel once more", async () => (await panelText()).includes("群管理"));
  assert.ok(await clickText('[data-testid="channel-settings-panel"] button', "群管理"));
  await waitFor("the sections", async () => (await textOf('[data-testid="channel-manage"]')).includes("解散群聊"));
  const sections = await textOf('[data-testid="channel-manage"]');
  const order = ["群聊邀请确认", "群主管理权转让", "成员设置", "全员禁言", "禁止群成员互加好友", "群黑名单", "群主、管理员", "解散群聊"];
  assert.deepEqual(order.map((t) => sections.indexOf(t)).every((at, i, all) => at >= 0 && (i === 0 || at > all[i - 1])), true, sections);
  await shoot("group-manage");

  assert.ok(await clickText('[data-testid="channel-manage"] button', "群黑名单"));
  await waitFor("the blacklist page", () => page(`return !!document.querySelector('[data-testid="channel-blacklist"]');`));
  assert.ok(await clickText('[data-testid="channel-blacklist"] button', "添加黑名单"));
  await waitFor("the member picker", async () => (await panelText()).includes("选择成员"));
  const offered = await page(
    `return [...document.querySelectorAll('[data-testid="channel-settings-panel"] [data-testid="index-table-row"]')].map((e) => e.textContent.trim());`,
  );
  assert.deepEqual(offered, ["Carol 卡罗"]);
  assert.ok(await pickRow('[data-testid="channel-settings-panel"] [data-testid="index-table-row"]', "Carol"));
  assert.ok(await clickText('[data-testid="channel-settings-panel"] button', "完成"));
  await waitFor("Carol blacklisted", async () => (await memberRoles()).u_carol?.[1] === 2);
  await waitFor("the blacklist shows her", async () =>
    (await textOf('[data-testid="channel-blacklist"]')).includes("Carol 卡罗"),
  );
  await shoot("group-blacklist");
  assert.ok(await click('[data-testid="channel-blacklist"] [aria-label="移除Carol 卡罗"]'));
  await waitFor("Carol back", async () => (await memberRoles()).u_carol?.[1] === 1);
  await waitFor("the blacklist empty", async () =>
    !(await textOf('[data-testid="channel-blacklist"]')).includes("Carol 卡罗"),
  );
  assert.ok(await click('[data-testid="channel-settings-panel"] [aria-label="返回"]'));

  await waitFor("the managers list", async () =>
    (await textOf('[data-testid="channel-manager-list"]')).includes("Bob 鲍勃"),
  );
  const removable = await page(
    `return [...document.querySelectorAll('[data-testid="channel-manager-list"] [data-testid="small-table-item"]')]
       .map((e) => [e.textContent.trim(), !!e.querySelector("button")]);`,
  );
  assert.deepEqual(removable, [
    ["Alice 爱丽丝", false],
    ["Bob 鲍勃", true],
  ]);
  assert.ok(await clickText('[data-testid="channel-manager-list"] button', "添加管理员"));
  await waitFor("the manager picker", async () => (await panelText()).includes("选择管理员"));
  assert.ok(await pickRow('[data-testid="channel-settings-panel"] [data-testid="index-table-row"]', "Carol"));
  assert.ok(await clickText('[data-testid="channel-settings-panel"] button', "完成"));
  await waitFor("Carol a manager", async () => (await memberRoles()).u_carol?.[0] === 2);
  await waitFor("the list shows her", async () =>
    (await textOf('[data-testid="channel-manager-list"]')).includes("Carol 卡罗"),
  );
  await shoot("group-managers");

  await page(`document.querySelector('[data-testid="channel-manage"] [role="switch"][aria-label="全员禁言"]').click();`);
  await waitFor("mute all on", async () =>
    (await sim.control("GET", "state")).groups.find((g) => g.group_no === "g_team").forbidden === 1,
  );
  await waitFor("the switch on", () =>
    page(`return document.querySelector('[data-testid="channel-manage"] [role="switch"][aria-label="全员禁言"]').getAttribute("aria-checked") === "true";`),
  );

  assert.ok(await clickText('[data-testid="channel-manage"] button', "群主管理权转让"));
  await waitFor("the owner picker", async () => (await panelText()).includes("选择新的群主"));
  const owners = await page(
    `return [...document.querySelectorAll('[data-testid="channel-settings-panel"] [data-testid="index-table-row"]')].map((e) => e.textContent.trim()).sort();`,
  );
  assert.deepEqual(owners, ["Bob 鲍勃", "Carol 卡罗"]);
  assert.ok(await pickRow('[data-testid="channel-settings-panel"] [data-testid="index-table-row"]', "Bob"));
  await waitFor("the confirmation", async () => (await page(`return document.body.innerText;`)).includes("你将自动放弃群主身份"));
  assert.ok(await clickText('[data-testid="vn-alert"] button', "确定"));
  await waitFor("Bob the owner", async () => (await memberRoles()).u_bob?.[0] === 1);
  await waitFor("no 群管理 for a plain member", async () => {
    const text = await panelText();
    return text.includes("聊天信息") && !text.includes("群管理");
  });
  assert.equal((await memberRoles()).u_alice[0], 0);
});

// How many of Alice's messages with `uid` are in the store.
const storedWith = (uid) =>
  queryChatDb(chatDbOf(app.dataHome), `select count(*) as n from messages where conversation_id = '1_${uid}'`)[0]?.n ?? 0;
// A text from `uid` to Alice through the service.
const textFrom = (uid, text) =>
  sim.control("POST", "messages", { from_uid: uid, channel_id: "u_alice", channel_type: 1, text });
// The open conversation's rows, their texts joined.
const shownRows = () =>
  page(`return [...document.querySelectorAll("#viewport [data-key]")].map((r) => r.textContent).join("|");`);

// 解除好友关系 on the open user page, confirmed in the alert that says the history goes too.
async function unfriend() {
  assert.ok(await clickText('[data-testid="user-info"] button', "解除好友关系"));
  await waitFor("the confirmation", async () =>
    (await textOf('[data-testid="vn-alert"]')).includes("同时删除与该联系人的聊天记录"),
  );
  assert.ok(await clickText('[data-testid="vn-alert"] button', "确定"));
}

test("解除好友关系 takes the history along: at the service, in the store and on reopening", async () => {
  const stored = () => storedWith("u_bob");
  const say = (text) => textFrom("u_bob", text);
  await say("解除之前的消息");
  await waitFor("Bob's message in the store", () => stored() > 0);
  await leftToRoot();
  assert.ok(await click('[data-testid="menu-contacts"]'));
  await openContactMenu("u_bob");
  assert.ok(await clickText('[data-testid="contacts-context-menu"] button', "查看资料"));
  await waitFor("Bob's page", async () => (await textOf('[data-testid="user-info-name"]')) === "Bob 鲍勃");
  await unfriend();
  await waitFor("the service's clearing point", async () =>
    ((await sim.control("GET", "state")).conversations.u_alice?.["1:u_alice|u_bob"]?.offsetSeq ?? 0) > 0,
  );
  await waitFor("Bob's messages gone from the store", () => stored() === 0);
  await escape();
  await say("解除之后的消息");
  await openConversation(app, "u_bob", 1);
  await waitFor("the new message shown", async () => (await shownRows()).includes("解除之后的消息"));
  assert.ok(!(await shownRows()).includes("解除之前的消息"), await shownRows());
});

test("解除好友关系 after a send the friend refused (blacklisted) still takes the history along", async () => {
  const conversationKey = "1:u_alice|u_carol";
  const stored = () => storedWith("u_carol");
  const say = (text) => textFrom("u_carol", text);
  await say("拉黑之前的消息");
  const newest = await say("拉黑之前的最后一条");
  await waitFor("Carol's messages in the store", () => stored() === 2);
  await rest("POST", "user/blacklist/u_alice", undefined, "token-carol");

  await openConversation(app, "u_carol", 1);
  const input = '[data-testid="message-input"] textarea';
  await waitFor("the message input", () => page(`return !!document.querySelector(arguments[0]);`, input));
  // the screen settles (members, draft) before the text goes in
  await new Promise((r) => setTimeout(r, 1000));
  assert.ok(await typeInto(input, "在吗"));
  await pressEnter(input);
  await waitFor("the SEND refused for the blacklist", async () => {
    const { sends } = await sim.control("GET", "received?uid=u_alice");
    return sends.some((s) => s.channel_id === "u_carol" && s.reason_code === 4);
  });
  await waitFor("the refused send stored as the conversation's last message", () =>
    queryChatDb(
      chatDbOf(app.dataHome),
      `select m.content from conversations c join messages m on m.id = c.last_message_id
        where c.id = '1_u_carol'`,
    )[0]?.content === "在吗",
  );

  await leftToRoot();
  assert.ok(await click('[data-testid="menu-contacts"]'));
  await waitFor("Carol in the contacts", async () => JSON.stringify(await contactsIndex()).includes("卡罗同学"));
  await openContactMenu("u_carol");
  assert.ok(await clickText('[data-testid="contacts-context-menu"] button', "查看资料"));
  await waitFor("Carol's page", async () => (await textOf('[data-testid="user-info"]')).includes("卡罗同学"));
  await unfriend();
  await waitFor("Carol's messages gone from the store", () => stored() === 0);
  assert.equal(
    (await sim.control("GET", "state")).conversations.u_alice?.[conversationKey]?.offsetSeq,
    newest.message_seq,
    "the service's clearing point at Carol's last message",
  );
  await escape();
  await say("解除之后的消息");
  await openConversation(app, "u_carol", 1);
  await waitFor("the new message shown", async () => (await shownRows()).includes("解除之后的消息"));
  assert.ok(!(await shownRows()).includes("拉黑之前"), await shownRows());
});
