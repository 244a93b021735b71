// Files, pinned messages and merged-forward records in the real web view against the simulated
// chat service, one sign-in for the file: a pasted file is uploaded and goes as a file message
// with its name, size and address, a pasted picture as an image message; a received file is
// saved through the save dialog (the scripted one of automation runs) with its bytes intact, and
// a cancelled dialog says nothing; a pin shows the bar, a pin from the other side arrives by the
// sync command, unpinning and clearing take entries away, and a message without its sequence
// yet is refused; a merged-forward card opens its records. Screenshots light and dark.

import assert from "node:assert/strict";
import crypto from "node:crypto";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { test } from "node:test";
import { By, Key } from "selenium-webdriver";

import {
  mergedForward,
  pasteFile,
  pinFromOwnClient,
  storedFileMessage,
} from "./file_messages.mjs";
import {
  screenshot,
  screenshotBothThemes,
  switchToWindow,
  waitFor,
  withTimeout,
} from "./harness.mjs";
import { signedInSuite } from "./signed_in_suite.mjs";
import { openConversationShown } from "./session.mjs";
import { inPage } from "./windows.mjs";

const work = fs.mkdtempSync(path.join(os.tmpdir(), "varnik-files-"));
const dialogAnswer = path.join(work, "save-dialog");

let sim;
let app;

signedInSuite((started) => ({ sim, app } = started), {
  extraEnv: { VARNIK_TEST_SAVE_DIALOG: dialogAnswer },
});

const sha256 = (bytes) =>
  crypto.createHash("sha256").update(bytes).digest("hex");

const mainWindow = () => switchToWindow(app, "main");

async function openConversation(channelId, channelType) {
  await openConversationShown(
    app,
    channelId,
    channelType,
    `!!document.querySelector('[data-testid="toolbar-file"]')`,
  );
  await new Promise((r) => setTimeout(r, 800));
}

const shots = (name) => screenshotBothThemes(app, "main", name);

const bodyHas = (text) =>
  inPage(
    app,
    "main",
    `return document.body.innerText.includes(arguments[0]);`,
    text,
  );

function clickTestId(id, index = -1) {
  return inPage(
    app,
    "main",
    `const all = [...document.querySelectorAll('[data-testid="${id}"]')];
     const el = all.at(arguments[0]);
     if (!el) return false;
     el.click();
     return true;`,
    index,
  );
}

function clickButton(title, scope = "body") {
  return inPage(
    app,
    "main",
    `const el = [...document.querySelector(arguments[1]).querySelectorAll("button")].find(
       (b) => b.textContent.trim() === arguments[0] || b.title === arguments[0]);
     if (!el) return false;
     el.click();
     return true;`,
    title,
    scope,
  );
}

/** The SENDs the service got from Alice whose content passes `match`. */
async function sendsFromAlice(match) {
  const { sends } = await sim.control("GET", "received?uid=u_alice");
  return sends
    .map((s) => ({
      ...s,
      content: s.plaintext ? JSON.parse(s.plaintext) : null,
    }))
    .filter((s) => s.content && match(s.content));
}

function fromBob(payload) {
  return sim.control("POST", "messages", {
    from_uid: "u_bob",
    channel_id: "u_alice",
    channel_type: 1,
    ...(typeof payload === "string" ? { text: payload } : { payload }),
  });
}

/** Right-clicks the bubble of the newest row whose text holds `text`, then picks `title`. */
async function menuOn(text, title) {
  const driver = await mainWindow();
  const rows = await driver.findElements(By.css("#viewport [data-key]"));
  let target;
  for (const row of rows)
    if ((await row.getText()).includes(text)) target = row;
  assert.ok(target, `a row with ${text}`);
  const bubble = await target.findElement(
    By.xpath(`.//*[contains(text(), ${JSON.stringify(text)})]`),
  );
  await withTimeout(
    driver.actions().contextClick(bubble).perform(),
    "right-click",
  );
  await waitFor("the message menu", () =>
    inPage(
      app,
      "main",
      `return !!document.querySelector('[data-testid="message-menu"]');`,
    ),
  );
  const done = await inPage(
    app,
    "main",
    `const item = [...document.querySelectorAll('[data-testid="message-menu"] [role="menuitem"]')]
       .find((el) => el.textContent === arguments[0]);
     if (!item) return [...document.querySelectorAll('[data-testid="message-menu"] [role="menuitem"]')].map((el) => el.textContent).join(",");
     item.dispatchEvent(new MouseEvent("mousedown", { bubbles: true, cancelable: true }));
     return true;`,
    title,
  );
  assert.equal(done, true, `menu item ${title}`);
}

const pdfBytes = Buffer.from(`%PDF-1.4\n${"x".repeat(3000)}\n%%EOF\n`);

test("a message that has no sequence yet cannot be pinned", async () => {
  await openConversation("u_bob", 1);
  await sim.control("POST", "faults/delay_sendack", {
    uid: "u_alice",
    ms: 8000,
  });
  try {
    const driver = await mainWindow();
    const box = await withTimeout(
      driver.findElement(By.css('[data-testid="message-input"] textarea')),
      "the input box",
    );
    await withTimeout(box.click(), "focus the box");
    await withTimeout(box.sendKeys("没有发送成功的消息"), "typing");
    await withTimeout(box.sendKeys(Key.ENTER), "sending");
    try {
      await waitFor("the sending row", () => bodyHas("没有发送成功的消息"));
    } catch (error) {
      await screenshot(app, "main", "files-no-sending-row");
      throw error;
    }
    await menuOn("没有发送成功的消息", "置顶");
    await waitFor("the refusal", () =>
      bodyHas("该消息尚未同步完成，请稍后再试"),
    );
  } finally {
    await sim.control("POST", "faults/sendack_reason", { off: true });
  }
});

test("a pasted file goes as a file message with its name, size and the uploaded address", async () => {
  await openConversation("u_bob", 1);
  await pasteFile(app, "季度报告.PDF", "application/pdf", pdfBytes);
  await waitFor("the file dialog", () => bodyHas("发送文件"));
  await shots("files-send-dialog-file");
  assert.ok(
    await clickButton("发送", '[data-testid="file-dialog"]'),
    "the send button",
  );
  await waitFor(
    "the file message at the service",
    async () => (await sendsFromAlice((c) => c.type === 8)).length === 1,
  );
  const [send] = await sendsFromAlice((c) => c.type === 8);
  assert.equal(send.content.name, "季度报告.PDF");
  assert.equal(send.content.size, pdfBytes.length);
  assert.match(
    send.content.url,
    /^file\/preview\/chat\/1\/u_bob\/[0-9a-f]{64}\.pdf$/,
  );
  const stored = await sim.control(
    "GET",
    `files/${send.content.url.replace(/^file\/preview\//, "")}`,
  );
  assert.equal(stored.sha256, sha256(pdfBytes));
  await waitFor("the own file card", () =>
    inPage(
      app,
      "main",
      `return document.querySelectorAll('[data-testid="file-card"]').length === 1;`,
    ),
  );
});

test("a pasted picture goes as an image message, not a file", async () => {
  const png = fs.readFileSync(
    new URL("../../web/public/logo.png", import.meta.url).pathname,
  );
  await pasteFile(app, "shot.png", "image/png", png);
  await waitFor("the image dialog", () => bodyHas("发送图片"));
  await waitFor("the preview loaded", () =>
    inPage(
      app,
      "main",
      `const b = [...document.querySelectorAll('[data-testid="file-dialog"] button')].find((x) => x.textContent === "发送"); return !!b && !b.disabled;`,
    ),
  );
  await shots("files-send-dialog-image");
  assert.ok(await clickButton("发送", '[data-testid="file-dialog"]'));
  await waitFor(
    "the image message at the service",
    async () => (await sendsFromAlice((c) => c.type === 2)).length === 1,
  );
  assert.equal((await sendsFromAlice((c) => c.type === 8)).length, 1);
});

test("a received file is saved through the save dialog with its bytes; a cancelled dialog says nothing", async () => {
  const { stored: put, payload } = await storedFileMessage(sim, "../设计稿 v2.zip", 2_000_000);
  await fromBob(payload);
  await waitFor("the received file card", () =>
    inPage(
      app,
      "main",
      `return document.querySelectorAll('[data-testid="file-card"]').length === 2;`,
    ),
  );
  await shots("files-cards");

  const target = path.join(work, "saved.zip");
  fs.writeFileSync(dialogAnswer, `${target}\n`);
  assert.ok(await clickTestId("file-card"));
  await waitFor(
    "the saved file",
    () => fs.existsSync(target) && fs.statSync(target).size === put.size,
  );
  assert.equal(sha256(fs.readFileSync(target)), put.sha256);
  assert.deepEqual(
    JSON.parse(fs.readFileSync(`${dialogAnswer}.asked`, "utf8")),
    {
      title: "保存文件",
      defaultName: "设计稿 v2.zip",
    },
  );
  await waitFor("the success toast", () => bodyHas("文件保存成功"));

  fs.rmSync(`${dialogAnswer}.asked`);
  fs.writeFileSync(dialogAnswer, "");
  await waitFor(
    "the first toast gone",
    async () => !(await bodyHas("文件保存成功")),
    15000,
  );
  assert.ok(await clickTestId("file-card"));
  await waitFor("the dialog asked", () =>
    fs.existsSync(`${dialogAnswer}.asked`),
  );
  await new Promise((r) => setTimeout(r, 800));
  assert.equal(await bodyHas("保存文件失败"), false);
  assert.equal(await bodyHas("文件保存成功"), false);
});

test("pin, the bar, the other side's pin by the sync command, unpin and clear", async () => {
  const first = await fromBob("第一条要置顶的消息");
  const second = await fromBob("另一条消息，由对方置顶");
  await waitFor("both texts", () => bodyHas("另一条消息，由对方置顶"));
  await menuOn("第一条要置顶的消息", "置顶");
  await waitFor("the bar", () =>
    inPage(
      app,
      "main",
      `const b = document.querySelector('[data-testid="pinned-bar"]'); return !!b && b.innerText.includes("第一条要置顶的消息");`,
    ),
  );

  // Bob pins the other one from his own client: Alice hears of it by the sync command.
  const pinned = await pinFromOwnClient(sim, "token-bob", second, "u_alice");
  assert.equal(pinned.status, 200);
  await waitFor("two pinned", () =>
    inPage(
      app,
      "main",
      `const c = document.querySelector('[data-testid="pinned-bar-counter"]'); return !!c && c.textContent === "1 / 2";`,
    ),
  );
  await shots("pinned-bar");
  assert.ok(await clickButton("查看所有置顶消息"));
  await waitFor("the list panel", () => bodyHas("置顶消息列表"));
  await shots("pinned-panel");
  assert.ok(await clickButton("关闭列表"));

  await menuOn("第一条要置顶的消息", "取消置顶");
  await waitFor("one pinned", () =>
    inPage(
      app,
      "main",
      `return !document.querySelector('[data-testid="pinned-bar-counter"]') && !!document.querySelector('[data-testid="pinned-bar"]');`,
    ),
  );
  assert.ok(first.message_idstr);
  assert.ok(await clickButton("关闭置顶消息栏"));
  await waitFor("the bar gone", () =>
    inPage(
      app,
      "main",
      `return !document.querySelector('[data-testid="pinned-bar"]');`,
    ),
  );
});

test("a merged-forward card opens its records", async () => {
  const now = Math.floor(Date.now() / 1000);
  await fromBob(
    mergedForward(
      [
        ["u_alice", "Alice"],
        ["u_bob", "Bob"],
      ],
      [
        ["u_bob", now - 3600, { type: 1, content: "明天下午三点开会" }],
        ["u_bob", now - 3500, { type: 1, content: "记得带上周报" }],
        [
          "u_alice",
          now - 3400,
          { type: 8, name: "周报.docx", size: 20480, url: "file/preview/chat/x.docx" },
        ],
      ],
      900001,
    ),
  );
  await waitFor("the card", () =>
    inPage(
      app,
      "main",
      `return !!document.querySelector('[data-testid="merge-forward-card"]');`,
    ),
  );
  assert.ok(await clickTestId("merge-forward-card"));
  await waitFor("the records", () =>
    inPage(
      app,
      "main",
      `const d = document.querySelector('[data-testid="merge-forward-records"]'); return !!d && d.innerText.includes("记得带上周报") && d.innerText.includes("[文件]");`,
    ),
  );
  await shots("merge-forward-records");
});
