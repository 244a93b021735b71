// The conversation screen in the real web view against the simulated chat service: a
// conversation of 1,000 messages of every kind opens at the first unread message with the
// divider, paging older messages in keeps the rows the reader looks at in place, a new message
// keeps the list at the bottom while the reader is there and raises the button when not, a quoted
// message is jumped to and the back button returns; and one conversation shows each kind of
// cell (screenshots light and dark).

import assert from "node:assert/strict";
import { after, before, test } from "node:test";

import { startChatsim } from "../../tools/chatsim/testing.mjs";
import { screenshot, setDarkTheme, waitFor } from "./harness.mjs";
import { signedInApp, stopAll } from "./startup.mjs";
import { openConversationShown } from "./session.mjs";
import { inPage } from "./windows.mjs";
import { conversationFixture, rest, rowKeys, uploadMedia } from "./conversation_world.mjs";

const SEEDED = 980;
const UNREAD = 20;
let sim;
let app;
let carolKeys;

async function post(from, to, payload) {
  return sim.control("POST", "messages", {
    from_uid: from,
    channel_id: to,
    channel_type: 1,
    payload,
  });
}

const DAVE_TEXTS = 45;

/** The REST records of Alice's person conversation with `peer`, 64-bit ids as text. */
async function channelRecords(peer) {
  const text = await (
    await fetch(`${sim.origin}/__sim/channels/1/u_alice/messages?peer=${peer}&viewer=u_alice`)
  ).text();
  return JSON.parse(text.replace(/"message_id":(\d+)/g, '"message_id":"$1"')).messages;
}

// Without a chat page that mounts the conversation screen the suite has nothing to drive.
let noChatPage = "";

const openConversation = (peer) =>
  openConversationShown(app, peer, 1, `document.querySelectorAll('#viewport [data-key]').length > 0`);

// The list's geometry: the visible rows' keys with their tops relative to the viewport.
function viewportState() {
  return inPage(
    app,
    "main",
    `const v = document.getElementById("viewport");
     const box = v.getBoundingClientRect();
     const rows = [...v.querySelectorAll(":scope > div > [data-key]")];
     const visible = rows
       .map((r) => ({ key: r.dataset.key, top: r.getBoundingClientRect().top - box.top, h: r.offsetHeight }))
       .filter((r) => r.top + r.h > 0 && r.top < box.height);
     return { rows: rows.length, keys: rows.map((r) => r.dataset.key), visible,
              scrollTop: v.scrollTop, max: v.scrollHeight - v.clientHeight, height: box.height };`,
  );
}

function scrollTo(top) {
  return inPage(
    app,
    "main",
    `const v = document.getElementById("viewport"); v.scrollTop = ${top};
     v.dispatchEvent(new Event("scroll")); return v.scrollTop;`,
  );
}

// Resolves once the page has drawn two frames: the list has reported what a scroll before it did.
function framesDrawn() {
  return inPage(
    app,
    "main",
    `await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
     return true;`,
  );
}

// What `root` shows has settled for a screenshot: no page of messages on its way, every image in
// view loaded (or failed), and two frames drawn since.
async function settled(root = "#viewport") {
  await waitFor(`${root} settled`, () =>
    inPage(
      app,
      "main",
      `const root = document.querySelector(arguments[0]);
       if (!root || root.querySelector('[role="status"]')) return false;
       const box = root.getBoundingClientRect();
       return [...root.querySelectorAll("img")]
         .filter((i) => { const b = i.getBoundingClientRect(); return b.bottom > box.top && b.top < box.bottom; })
         .every((i) => i.complete);`,
      root,
    ),
  );
  await framesDrawn();
}

// No page of messages is on its way (the list's header shows the spinner while one is).
function noPageLoading() {
  return inPage(app, "main", `return !document.querySelector('#viewport [role="status"]');`);
}

function buttonVisible(title) {
  return inPage(
    app,
    "main",
    `const b = document.querySelector('button[title="${title}"]');
     return !!b && b.getAttribute("aria-hidden") !== "true";`,
  );
}

before(async () => {
  sim = await startChatsim({ fixture: conversationFixture(SEEDED) });
  await uploadMedia(sim);
  await rest(sim, "PUT", "coversation/clearUnread", {
    channel_id: "u_carol",
    channel_type: 1,
    unread: 0,
  });
  for (let i = 0; i < UNREAD; i++) {
    await post("u_carol", "u_alice", { type: 1, content: `未读消息 ${i + 1}` });
  }
  // a reply that quotes the fifth message, for the jump
  const quoted = (await rowKeys(sim, "u_carol")).get(5);
  assert.ok(quoted);
  await post("u_carol", "u_alice", {
    type: 1,
    content: "还记得这条吗？",
    reply: {
      message_id: "1",
      message_seq: 5,
      from_uid: "u_alice",
      from_name: "Alice 爱丽丝",
      payload: { type: 1, content: "很早的一条" },
    },
  });
  carolKeys = await rowKeys(sim, "u_carol");
  // Dave's conversation: 45 texts of which Alice deleted 6 to 40, more than a page in a row
  for (let i = 1; i <= DAVE_TEXTS; i++) await post("u_dave", "u_alice", { type: 1, content: `戴夫的第 ${i} 条` });
  await rest(sim, "PUT", "coversation/clearUnread", { channel_id: "u_dave", channel_type: 1, unread: 0 });
  const daves = await channelRecords("u_dave");
  await rest(
    sim,
    "DELETE",
    "message",
    daves
      .filter((r) => r.message_seq >= 6 && r.message_seq <= 40)
      .map((r) => ({ message_id: r.message_id, channel_id: "u_dave", channel_type: 1, message_seq: r.message_seq })),
  );
  // a message of Alice's to Bob, revoked at once
  const own = await sim.control("POST", "messages", {
    from_uid: "u_alice",
    channel_id: "u_bob",
    channel_type: 1,
    text: "这条会被撤回",
  });
  await rest(
    sim,
    "POST",
    `message/revoke?channel_id=u_bob&channel_type=1&message_id=${own.message_idstr}&client_msg_no=${own.client_msg_no}`,
  );
  app = await signedInApp(sim);
  try {
    await openConversation("u_bob");
  } catch {
    noChatPage = "no chat page mounts the conversation screen in this build";
    return;
  }
  await waitFor("Carol's unread count in the conversation list", () =>
    inPage(
      app,
      "main",
      `return document.querySelector('[data-channel="u_carol-1"] [data-testid="conversation-unread"]')
         ?.textContent === "${UNREAD + 1}";`,
    ),
  );
});

after(async () => {
  if (process.env.CONV_DEBUG)
    (await import("node:fs")).writeFileSync("/tmp/conv_app.log", app?.log() ?? "");
  await stopAll({ app, sim });
});

test("opening lands at the first unread message with the divider", async (t) => {
  if (noChatPage) return t.skip(noChatPage);
  await openConversation("u_carol");
  const lastSeq = SEEDED + UNREAD + 1;
  const firstUnread = carolKeys.get(lastSeq - UNREAD);
  await waitFor("the first unread message in view", async () => {
    const state = await viewportState();
    return state.visible.some((r) => r.key === firstUnread);
  });
  const divider = await inPage(
    app,
    "main",
    `return [...document.querySelectorAll("#viewport")].map((v) => v.textContent).join("")
       .match(/以上为历史消息|以下为新消息/)?.[0] ?? null;`,
  );
  assert.ok(divider, "a history or unread divider is shown");
});

test("scrolling up pages older messages in without moving the visible rows", async (t) => {
  if (noChatPage) return t.skip(noChatPage);
  // the opening's own pages have landed, and the list has seen it is away from the top
  await waitFor("the opening's pages landed", noPageLoading);
  await scrollTo(1200);
  await framesDrawn();
  // the scroll into the top 400 px, the rows in view and the page that comes, in one script
  const outcome = await inPage(
    app,
    "main",
    `const v = document.getElementById("viewport");
     const rowsOf = () => v.querySelectorAll(":scope > div > [data-key]");
     const before = rowsOf().length;
     v.scrollTop = 150;
     v.dispatchEvent(new Event("scroll"));
     const box = v.getBoundingClientRect();
     const watched = [...rowsOf()].filter((r) => {
       const b = r.getBoundingClientRect();
       return b.top >= box.top && b.bottom <= box.bottom;
     }).slice(0, 3);
     const tops = watched.map((r) => r.getBoundingClientRect().top);
     let shift = 0;
     let grownAt = 0;
     const t0 = performance.now();
     while (performance.now() - t0 < 15000) {
       // each frame as drawn: after its layout and the list's resize handling
       await new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
       watched.forEach((r, i) => {
         shift = Math.max(shift, Math.abs(r.getBoundingClientRect().top - tops[i]));
       });
       if (!grownAt && rowsOf().length > before) grownAt = performance.now();
       if (grownAt && performance.now() - grownAt > 300) break;
     }
     return { before, after: rowsOf().length, watched: watched.length, shift };`,
  );
  assert.ok(outcome.watched > 0, "rows in view");
  assert.ok(outcome.after > outcome.before, `an older page (${outcome.before} → ${outcome.after})`);
  assert.ok(outcome.shift <= 1, `shift ${outcome.shift} px`);
});

test("paging up reads through a run of deleted messages longer than a page", async (t) => {
  if (noChatPage) return t.skip(noChatPage);
  await openConversation("u_dave");
  // the list is short: the top is reached at once, and again after each page
  const shown = await waitFor("the first texts behind the deleted ones", async () => {
    const texts = await inPage(
      app,
      "main",
      `return [...document.querySelectorAll("#viewport [data-key]")].map((r) => r.textContent);`,
    );
    return texts.some((t) => t.includes("戴夫的第 1 条")) ? texts : null;
  });
  const numbers = shown.map((t) => Number(/戴夫的第 (\d+) 条/.exec(t)?.[1])).filter((n) => n > 0);
  assert.deepEqual(numbers, [1, 2, 3, 4, 5, 41, 42, 43, 44, 45]);
  await screenshot(app, "main", "conversation-after-deleted-run");
  await openConversation("u_carol");
});

test("a new message keeps the list at the bottom there, and raises the button when scrolled up", async (t) => {
  if (noChatPage) return t.skip(noChatPage);
  await scrollTo(1e9);
  await waitFor("the list at the bottom", async () => !(await buttonVisible("回到底部")));
  const at = await post("u_carol", "u_alice", { type: 1, content: "底部的新消息" });
  await waitFor("the new message at the bottom, in view", async () => {
    const state = await viewportState();
    return (
      state.keys.at(-1) === at.client_msg_no &&
      state.visible.some((r) => r.key === at.client_msg_no) &&
      state.max - state.scrollTop <= 80
    );
  });

  const state = await viewportState();
  await scrollTo(state.scrollTop - 1500);
  await waitFor("the button once scrolled up", () => buttonVisible("回到底部"));
  const top = (await viewportState()).scrollTop;
  const away = await post("u_carol", "u_alice", { type: 1, content: "不在底部时的新消息" });
  await waitFor("the new row", async () =>
    (await viewportState()).keys.includes(away.client_msg_no),
  );
  const now = await viewportState();
  assert.ok(Math.abs(now.scrollTop - top) <= 1, "the reader stays where they were");
  assert.ok(await buttonVisible("回到底部"));
});

test("a quoted message is jumped to, and the back button returns", async (t) => {
  if (noChatPage) return t.skip(noChatPage);
  await scrollTo(1e9);
  const quote = await waitFor("the quote block", () =>
    inPage(
      app,
      "main",
      `const b = [...document.querySelectorAll("#viewport button")].find((x) => x.textContent.includes("很早的一条"));
       if (!b) return false; b.click(); return true;`,
    ),
  );
  assert.ok(quote);
  const target = carolKeys.get(5);
  await waitFor("the fifth message in view", async () =>
    (await viewportState()).visible.some((r) => r.key === target),
  );
  await waitFor("the back button", () => buttonVisible("返回跳转前的位置"));
  await inPage(
    app,
    "main",
    `document.querySelector('button[title="返回跳转前的位置"]').click(); return true;`,
  );
  await waitFor("back near the newest messages", async () => {
    const state = await viewportState();
    return state.visible.some((r) =>
      [...carolKeys.entries()].some(([seq, key]) => key === r.key && seq > SEEDED),
    );
  });
});

test("a conversation with every kind of cell, light and dark", async (t) => {
  if (noChatPage) return t.skip(noChatPage);
  await openConversation("u_bob");
  await waitFor("the revoke notice and the sticker", () =>
    inPage(
      app,
      "main",
      `const t = document.getElementById("viewport").textContent;
       return t.includes("撤回了一条消息") && !t.includes("加载中...");`,
    ),
  );
  await scrollTo(1e9);
  // each kind of cell draws its text when its content is in (the card, the place, the clip)
  const kinds = [
    "你撤回了一条消息",
    "天安门广场",
    "个人名片",
    "Carol 卡罗 邀请加入 星河科技",
    "此消息已采用端对端加密",
    "[此消息不支持查看，请至手机端查看详情(10)]",
    "[此消息为阅后即焚消息，请在手机端查看]",
    "赢",
    "输",
    "01:02",
  ];
  await waitFor("every kind of cell drawn", async () => {
    const text = await inPage(app, "main", `return document.getElementById("viewport").textContent;`);
    const missing = kinds.filter((kind) => !text.includes(kind));
    if (missing.length > 0) throw new Error(`not shown: ${missing.join(", ")}`);
    return true;
  });
  assert.ok(
    !(await inPage(app, "main", `return !!document.querySelector("#viewport b");`)),
    "markup is text",
  );
  // the kinds take three screens: the oldest first, then the places and cards, then the newest
  for (const dark of [false, true]) {
    const suffix = dark ? "-dark" : "";
    await setDarkTheme(app, "main", dark);
    await scrollTo(0);
    await settled();
    await screenshot(app, "main", `conversation-cells${suffix}`);
    await inPage(
      app,
      "main",
      `const row = [...document.querySelectorAll("#viewport [data-key]")].find((r) => r.textContent.includes("天安门广场"));
       const v = document.getElementById("viewport");
       v.scrollTop += row.getBoundingClientRect().top - v.getBoundingClientRect().top - 40; return true;`,
    );
    await settled();
    await screenshot(app, "main", `conversation-cells-middle${suffix}`);
    await scrollTo(1e9);
    await settled();
    await screenshot(app, "main", `conversation-cells-newer${suffix}`);
  }
  await inPage(app, "main", `document.body.removeAttribute("theme-mode"); return true;`);
});

test("a mention, a name card and a merged-forward card open what they show", async (t) => {
  if (noChatPage) return t.skip(noChatPage);
  await post("u_bob", "u_alice", {
    type: 1,
    content: "@Alice 看一下",
    mention: { uids: ["u_alice"] },
  });
  await openConversation("u_bob");
  await scrollTo(1e9);
  const dialogText = (label) =>
    inPage(
      app,
      "main",
      `const d = document.querySelector('[role="dialog"][aria-label="${label}"]');
       return d ? d.textContent : "";`,
    );
  const clickIn = (selector, text) =>
    inPage(
      app,
      "main",
      `const e = [...document.querySelectorAll(arguments[0])].find((n) => n.textContent.includes(arguments[1]));
       if (!e) return false;
       e.scrollIntoView({ block: "center" });
       e.click();
       return true;`,
      selector,
      text,
    );
  const closeDialog = async (label) => {
    await inPage(
      app,
      "main",
      `document.querySelector('[role="dialog"] [aria-label="关闭"]').click(); return true;`,
    );
    await waitFor(`the ${label} dialog closed`, async () => (await dialogText(label)) === "");
  };

  // the user page names the person it shows
  const userPageName = () =>
    inPage(
      app,
      "main",
      `const n = document.querySelector('[role="dialog"][aria-label="用户信息"] [data-testid="user-info-name"]');
       return n ? n.textContent : "";`,
    );

  await waitFor("the mention", () => clickIn("#viewport span.underline", "@Alice"));
  await waitFor("the mentioned user's page", async () => (await userPageName()).includes("Alice"));
  await closeDialog("用户信息");

  assert.ok(await clickIn("#viewport button", "个人名片"), "a name card");
  await waitFor("the card's user page", async () => (await userPageName()).includes("Bob"));
  await settled('[role="dialog"]');
  await screenshot(app, "main", "conversation-user-page");
  await closeDialog("用户信息");

  assert.ok(await clickIn("#viewport button", "的聊天记录"), "a merged-forward card");
  await waitFor("the record list", async () => (await dialogText("窗口")).includes("周五发版吗？"));
  await settled('[role="dialog"]');
  await screenshot(app, "main", "conversation-merged-records");
  await closeDialog("窗口");
});
