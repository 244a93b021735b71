// Composing in the real web view against the simulated chat service, one sign-in for the file:
// a text with a chosen @-mention reaches the service as plaintext with the mention's uid; a
// reply quotes its target; a revoke is seen by the peer and the service; a local delete leaves
// the service's copy; two messages forwarded through the picker arrive in order; a received
// text with a prohibited word shows masked but is forwarded and stored as written; a peer's
// typing shows the dots for 8 s. Screenshots of the mention list, the emoji panel, the message
// menu, the selection bar, the reply bar and the masked word (light, and dark where cheap).

import assert from "node:assert/strict";
import { test } from "node:test";
import { By, Key, Origin } from "selenium-webdriver";

import {
  screenshot,
  screenshotBothThemes,
  switchToWindow,
  waitFor,
  withTimeout,
} from "./harness.mjs";
import { signedInSuite } from "./signed_in_suite.mjs";
import { chatDbOf, queryChatDb } from "./startup.mjs";
import { openConversationShown } from "./session.mjs";
import { inPage } from "./windows.mjs";

let sim;
let app;

signedInSuite((started) => ({ sim, app } = started));

const mainWindow = () => switchToWindow(app, "main");

async function openConversation(channelId, channelType) {
  await openConversationShown(
    app,
    channelId,
    channelType,
    `!!document.querySelector('[data-testid="message-input"] textarea') &&
     document.querySelectorAll('#viewport [data-key]').length > 0`,
  );
  // the screen settles (members, draft) before keys go in
  await new Promise((r) => setTimeout(r, 1000));
}

/** Empties the box the way a user does: select all, delete. */
async function clearBox() {
  const el = await box();
  await withTimeout(el.sendKeys(Key.chord(Key.CONTROL, "a"), Key.BACK_SPACE), "clearing");
  await waitFor("an empty box", async () => (await (await box()).getAttribute("value")) === "");
}

async function box() {
  const driver = await mainWindow();
  return withTimeout(
    driver.findElement(By.css('[data-testid="message-input"] textarea')),
    "the input box",
  );
}

async function typeKeys(...keys) {
  const el = await box();
  await withTimeout(el.sendKeys(...keys), "typing");
}

/** The SENDs the service got from Alice whose plaintext content passes `match`. */
async function sendsFromAlice(match) {
  const { sends } = await sim.control("GET", "received?uid=u_alice");
  return sends
    .map((s) => ({ ...s, content: s.plaintext ? JSON.parse(s.plaintext) : null }))
    .filter((s) => s.content && match(s.content));
}

/** Right-clicks the bubble of the newest row whose text holds `text`. */
async function openMenuOn(text) {
  const driver = await mainWindow();
  const rows = await driver.findElements(By.css("#viewport [data-key]"));
  let target;
  for (const row of rows) {
    if ((await row.getText()).includes(text)) target = row;
  }
  assert.ok(target, `a row with ${text}`);
  const bubble = await target.findElement(
    By.xpath(`.//*[contains(text(), ${JSON.stringify(text)})]`),
  );
  await withTimeout(driver.actions().contextClick(bubble).perform(), "right-click");
  await waitFor("the message menu", () =>
    inPage(app, "main", `return !!document.querySelector('[data-testid="message-menu"]');`),
  );
}

async function chooseMenuItem(title) {
  const done = await inPage(
    app,
    "main",
    `const item = [...document.querySelectorAll('[data-testid="message-menu"] [role="menuitem"]')]
       .find((el) => el.textContent === arguments[0]);
     if (!item) return false;
     item.dispatchEvent(new MouseEvent("mousedown", { bubbles: true, cancelable: true }));
     return true;`,
    title,
  );
  assert.ok(done, `menu item ${title}`);
}

/** Waits for the conversation picker and checks Bob's row in it. */
async function chooseBobInPicker() {
  await waitFor("the picker with Bob", () =>
    inPage(
      app,
      "main",
      `return [...document.querySelectorAll('[data-testid="conversation-select-row"]')].some((r) => r.textContent.includes("Bob 鲍勃"));`,
    ),
  );
  await inPage(
    app,
    "main",
    `const rows = [...document.querySelectorAll('[data-testid="conversation-select-row"]')];
     rows.find((r) => r.textContent.includes("Bob 鲍勃")).click();`,
  );
}

const shots = (name) => screenshotBothThemes(app, "main", name, { light: "" });

test("a text with a chosen mention reaches the service as plaintext with the mention's uid", async () => {
  await openConversation("g_team", 2);
  await typeKeys("@Bo");
  await waitFor("the mention suggestions", () =>
    inPage(
      app,
      "main",
      `return [...document.querySelectorAll('[data-testid="mention-suggestion"]')].some((r) => r.textContent.includes("Bob"));`,
    ),
  );
  await screenshot(app, "main", "input-mentions");
  await inPage(
    app,
    "main",
    `const row = [...document.querySelectorAll('[data-testid="mention-suggestion"]')]
       .find((r) => r.textContent.includes("Bob"));
     const item = row.closest("li") ?? row;
     item.dispatchEvent(new MouseEvent("mousedown", { bubbles: true, cancelable: true }));
     item.dispatchEvent(new MouseEvent("click", { bubbles: true, cancelable: true }));`,
  );
  await waitFor("the chosen mention in the box", async () =>
    (await (await box()).getAttribute("value")).includes("@Bob 鲍勃 "),
  );
  await typeKeys("看一下新版", Key.ENTER);
  const [sent] = await waitFor("the SEND with the mention", async () => {
    const found = await sendsFromAlice((c) => c.type === 1 && c.content?.includes("看一下新版"));
    return found.length > 0 ? found : null;
  });
  assert.equal(sent.channel_id, "g_team");
  assert.equal(sent.content.content, "@Bob 鲍勃 看一下新版");
  assert.deepEqual(sent.content.mention?.uids, ["u_bob"]);
  assert.equal(await (await box()).getAttribute("value"), "");
});

test("the emoji panel opens on hover and appends the emoji", async () => {
  const driver = await mainWindow();
  const button = await driver.findElement(By.css('[data-testid="toolbar-emoji"]'));
  await withTimeout(driver.actions().move({ origin: button }).perform(), "hover");
  await waitFor("the emoji panel", () =>
    inPage(app, "main", `return !!document.querySelector('[data-testid="emoji-panel"]');`),
  );
  await shots("emoji-panel");
  await inPage(
    app,
    "main",
    `document.querySelector('[data-testid="emoji-panel"] button[title="😀"]').click();`,
  );
  await waitFor("the emoji in the box", async () =>
    (await (await box()).getAttribute("value")).endsWith("😀"),
  );
  // leave the panel: it closes 120 ms after the pointer goes
  await withTimeout(
    driver.actions().move({ origin: Origin.VIEWPORT, x: 5, y: 5 }).perform(),
    "move away",
  );
  await waitFor("the panel to close", () =>
    inPage(app, "main", `return !document.querySelector('[data-testid="emoji-panel"]');`),
  );
  await clearBox();
});

test("a reply quotes its target and the bar goes once sent", async () => {
  await openMenuOn("大家好");
  await screenshot(app, "main", "message-menu");
  const titles = await inPage(
    app,
    "main",
    `return [...document.querySelectorAll('[data-testid="message-menu"] [role="menuitem"]')].map((e) => e.textContent);`,
  );
  // Alice owns the group: the pin entry stands between 复制 and 转发
  assert.deepEqual(titles.slice(0, 4), ["回复", "复制", "置顶", "转发"]);
  await chooseMenuItem("回复");
  await waitFor("the reply bar", () =>
    inPage(
      app,
      "main",
      `const bar = document.querySelector('[data-testid="reply-bar"]'); return !!bar && bar.textContent.includes("大家好");`,
    ),
  );
  await shots("reply-bar");
  await typeKeys("got it", Key.ENTER);
  const [sent] = await waitFor("the reply SEND", async () => {
    const found = await sendsFromAlice((c) => c.type === 1 && c.content?.endsWith("got it"));
    return found.length > 0 ? found : null;
  });
  assert.equal(sent.content.reply?.message_seq, 1);
  assert.equal(sent.content.reply?.from_uid, "u_carol");
  await waitFor("the reply bar to go", () =>
    inPage(app, "main", `return !document.querySelector('[data-testid="reply-bar"]');`),
  );
});

test("a revoke reaches the service and the peer sees the message revoked", async () => {
  await typeKeys("to be revoked", Key.ENTER);
  await waitFor("the message acknowledged", async () => {
    const found = await sendsFromAlice((c) => c.content === "to be revoked");
    return found.some((s) => s.message_id);
  });
  // the menu offers 撤回 only once the server id is known
  await waitFor("撤回 in the menu", async () => {
    await openMenuOn("to be revoked");
    const titles = await inPage(
      app,
      "main",
      `return [...document.querySelectorAll('[data-testid="message-menu"] [role="menuitem"]')].map((e) => e.textContent);`,
    );
    if (titles.includes("撤回")) return true;
    await inPage(
      app,
      "main",
      `document.body.dispatchEvent(new MouseEvent("mousedown", { bubbles: true }));`,
    );
    return false;
  });
  await chooseMenuItem("撤回");
  await waitFor("the peer's copy revoked", async () => {
    const { messages } = await sim.control("GET", "channels/2/g_team/messages?viewer=u_bob");
    const m = messages.find((r) => JSON.stringify(r.payload ?? "").includes("to be revoked"));
    return m?.revoke === 1;
  });
  await waitFor("the revoked row", () =>
    inPage(
      app,
      "main",
      `return ![...document.querySelectorAll("#viewport [data-key]")].some((r) => r.textContent.includes("to be revoked"));`,
    ),
  );
});

test("删除 from the menu removes the message on this device only", async () => {
  await typeKeys("deleted here only", Key.ENTER);
  await waitFor("the message acknowledged", async () => {
    const found = await sendsFromAlice((c) => c.content === "deleted here only");
    return found.some((s) => s.message_id);
  });
  await openMenuOn("deleted here only");
  await chooseMenuItem("删除");
  await waitFor("the row gone", () =>
    inPage(
      app,
      "main",
      `return ![...document.querySelectorAll("#viewport [data-key]")].some((r) => r.textContent.includes("deleted here only"));`,
    ),
  );
  const { messages } = await sim.control("GET", "channels/2/g_team/messages?viewer=u_alice");
  assert.ok(
    messages.some((r) => JSON.stringify(r.payload ?? "").includes("deleted here only")),
    "the service keeps the message",
  );
});

test("two checked messages are forwarded through the picker, in list order", async () => {
  await openMenuOn("大家好");
  await chooseMenuItem("选择");
  await waitFor("the selection bar", () =>
    inPage(app, "main", `return !!document.querySelector('[data-testid="selection-bar"]');`),
  );
  // check the reply sent above as the second message
  await inPage(
    app,
    "main",
    `const rows = [...document.querySelectorAll("#viewport [data-key]")];
     const row = rows.reverse().find((r) => r.textContent.includes("got it"));
     row.querySelector('input[type="checkbox"]').closest("div.flex").click();`,
  );
  await waitFor("two checked", () =>
    inPage(
      app,
      "main",
      `return document.querySelector('[data-testid="selection-bar"]').textContent.includes("已选 2 条");`,
    ),
  );
  await shots("multiselect-bar");
  await inPage(
    app,
    "main",
    `[...document.querySelectorAll('[data-testid="selection-bar"] button')].find((b) => b.textContent.startsWith("转发")).click();`,
  );
  await chooseBobInPicker();
  await screenshot(app, "main", "conversation-picker");
  await inPage(
    app,
    "main",
    `document.querySelector('[data-testid="conversation-select-finish"]').click();`,
  );
  const forwarded = await waitFor("both forwards", async () => {
    const found = await sendsFromAlice(() => true);
    const toBob = found.filter((s) => s.channel_id === "u_bob" && s.channel_type === 1);
    return toBob.length >= 2 ? toBob : null;
  });
  assert.deepEqual(
    forwarded.slice(-2).map((s) => s.content.content),
    ["大家好", forwarded.at(-1).content.content],
  );
  assert.ok(forwarded.at(-1).content.content.endsWith("got it"));
  assert.equal(forwarded.at(-1).content.reply, undefined, "a forward quotes nothing");
  await waitFor("selection left", () =>
    inPage(app, "main", `return !document.querySelector('[data-testid="selection-bar"]');`),
  );
});

test("a received text with a prohibited word shows masked, and is forwarded and stored as written", async () => {
  const written = "这句有违禁词呢";
  await sim.control("POST", "messages", {
    from_uid: "u_carol",
    channel_type: 1,
    channel_id: "u_alice",
    text: written,
  });
  await openConversation("u_carol", 1);
  await waitFor("the masked text", () =>
    inPage(
      app,
      "main",
      `return [...document.querySelectorAll("#viewport [data-key]")].some((r) => r.textContent.includes("这句有***呢"));`,
    ),
  );
  const shownText = await inPage(
    app,
    "main",
    `return document.querySelector("#viewport").textContent;`,
  );
  assert.ok(!shownText.includes("违禁词"), "the word itself is not shown");
  await shots("conversation-masked-word");
  await openMenuOn("这句有");
  await chooseMenuItem("转发");
  await chooseBobInPicker();
  await inPage(
    app,
    "main",
    `document.querySelector('[data-testid="conversation-select-finish"]').click();`,
  );
  const [forwarded] = await waitFor("the forward to Bob, acknowledged", async () => {
    const found = await sendsFromAlice((c) => c.type === 1 && c.content?.includes("这句有"));
    const toBob = found.filter((s) => s.channel_id === "u_bob" && s.message_id);
    return toBob.length > 0 ? toBob : null;
  });
  assert.equal(forwarded.content.content, written, "the service got the text as written");
  // both copies in chat.db hold the text as written: the received one and the forward
  const stored = await waitFor("both rows stored as sent", () => {
    const rows = queryChatDb(
      chatDbOf(app.dataHome),
      `select conversation_id, content, payload, status from messages
         where conversation_id in ('1_u_carol', '1_u_bob') and content like '这句有%'`,
    );
    return rows.length === 2 && rows.every((r) => r.status === 1) ? rows : null;
  });
  for (const row of stored) {
    assert.equal(row.content, written, `${row.conversation_id}: the stored digest`);
    assert.equal(JSON.parse(row.payload).content, written, `${row.conversation_id}: the payload`);
  }
});

test("a quote of that text and a merged forward of it show the word masked too", async () => {
  const written = "这句有违禁词呢";
  const now = Math.floor(Date.now() / 1000);
  const post = (payload) =>
    sim.control("POST", "messages", {
      from_uid: "u_carol",
      channel_type: 1,
      channel_id: "u_alice",
      payload,
    });
  await post({
    type: 1,
    content: "你看这句",
    reply: {
      message_id: "1",
      message_seq: 1,
      from_uid: "u_carol",
      from_name: "卡罗同学",
      payload: { type: 1, content: written },
    },
  });
  await post({
    type: 11,
    channel_type: 1,
    users: [
      { uid: "u_carol", name: "卡罗同学" },
      { uid: "u_alice", name: "Alice 爱丽丝" },
    ],
    msgs: [{ message_id: 900101, from_uid: "u_carol", timestamp: now, payload: { type: 1, content: written } }],
  });
  await openConversation("u_carol", 1);
  await waitFor("the quote and the card, masked", () =>
    inPage(
      app,
      "main",
      `const rows = [...document.querySelectorAll("#viewport [data-key]")].map((r) => r.textContent);
       return rows.some((t) => t.includes("你看这句") && t.includes("这句有***呢")) &&
         !!document.querySelector('[data-testid="merge-forward-card"]')?.textContent.includes("这句有***呢");`,
    ),
  );
  const shownText = await inPage(app, "main", `return document.querySelector("#viewport").textContent;`);
  assert.ok(!shownText.includes("违禁词"), "neither the quote nor the card shows the word");
  await shots("conversation-masked-quote");
  const cards = await (await mainWindow()).findElements(By.css('[data-testid="merge-forward-card"]'));
  await withTimeout(cards.at(-1).click(), "opening the records");
  const records = await waitFor("the records, masked", () =>
    inPage(
      app,
      "main",
      `const d = document.querySelector('[data-testid="merge-forward-records"]');
       return d && d.innerText.includes("这句有***呢") ? d.innerText : null;`,
    ),
  );
  assert.ok(!records.includes("违禁词"), "the record list does not show the word");
  await shots("merge-forward-records-masked");
  await inPage(
    app,
    "main",
    `document.body.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape", bubbles: true }));`,
  );
  await waitFor("the records closed", () =>
    inPage(app, "main", `return !document.querySelector('[data-testid="merge-forward-records"]');`),
  );
});

test("a peer typing shows the dots for 8 s", async () => {
  await openConversation("u_bob", 1);
  await sim.control("POST", "commands", {
    uid: "u_alice",
    cmd: "typing",
    channel_id: "u_bob",
    channel_type: 1,
    from_uid: "u_bob",
    param: { channel_id: "u_bob", channel_type: 1, from_uid: "u_bob", from_name: "Bob 鲍勃" },
  });
  const dots = () =>
    inPage(app, "main", `return !!document.querySelector('#viewport [aria-label="正在输入"]');`);
  await waitFor("the typing dots", dots, 5000);
  const shownAt = Date.now();
  await new Promise((r) => setTimeout(r, 6000));
  assert.ok(await dots(), "still typing after 6 s");
  await waitFor("the dots to go", async () => !(await dots()), 6000);
  const gone = Date.now() - shownAt;
  assert.ok(gone >= 7000 && gone <= 10500, `dots lasted ${gone} ms`);
});
