// The conversation settings panel, the group avatar cropper, the image viewer and the image send
// preview through the real binary against the simulated chat service: "聊天信息" of a group, a
// switch that the service records, a switch that the service refuses (it goes back and the
// service's message shows), a new group avatar uploaded from the cropper, an image message
// opened in the viewer with its menu, and a pasted picture sent from the preview after its file
// was uploaded. One sign-in for the file.

import assert from "node:assert/strict";
import { test } from "node:test";

import { By } from "selenium-webdriver";

import { screenshot, screenshotBothThemes, switchToWindow, waitFor, withTimeout } from "./harness.mjs";
import { openConversationShown } from "./session.mjs";
import { signedInSuite } from "./signed_in_suite.mjs";
import { inPage, recordedEvents, recordEvents } from "./windows.mjs";

let sim;
let app;

signedInSuite((started) => ({ sim, app } = started), { uid: "u_alice" });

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

const switchState = (label) =>
  page(
    `return document.querySelector('[role="switch"][aria-label="' + arguments[0] + '"]')
       ?.getAttribute("aria-checked") ?? null;`,
    label,
  );

const bodyText = () => page(`return document.body.innerText;`);

async function aliceConversation(key) {
  const state = await sim.control("GET", "state");
  return state.conversations?.u_alice?.[key];
}

test("聊天信息 of a group shows its sections in light and dark", async () => {
  await waitFor("the group's row", () =>
    page(`const row = [...document.querySelectorAll('[data-testid="conversation-row"]')]
            .find((r) => r.textContent.includes("项目组"));
          if (row) row.click();
          return !!row;`),
  );
  await waitFor("the conversation page of the group", () =>
    page(`return document.querySelector('[data-testid="conversation-page"]')?.dataset.channel === "g_team-2";`),
  );
  assert.ok(await clickText("button", "聊天信息"));
  await waitFor("the panel's rows", async () => {
    const text = await page(
      `return document.querySelector('[data-testid="channel-settings-panel"]')?.innerText ?? "";`,
    );
    return /聊天信息（3）/.test(text) && text.includes("群聊名称") && text.includes("删除并退出");
  });
  const text = await page(`return document.querySelector('[data-testid="channel-settings-panel"]').innerText;`);
  for (const row of ["群头像", "群二维码", "群公告", "周五发版", "查找聊天内容", "消息免打扰", "聊天置顶", "保存到通讯录", "我在本群的昵称", "清空聊天记录"]) {
    assert.ok(text.includes(row), `the panel shows ${row}`);
  }
  assert.equal(await switchState("保存到通讯录"), "true");
  await screenshotBothThemes(app, "main", "channel-settings", { light: "" });
});

test("a switch is recorded by the service; a refused one goes back with the service's message", async () => {
  assert.equal(await switchState("消息免打扰"), "false");
  await page(`document.querySelector('[role="switch"][aria-label="消息免打扰"]').click();`);
  await waitFor("the service to record the mute", async () => (await aliceConversation("2:g_team"))?.mute === 1);
  assert.equal(await switchState("消息免打扰"), "true");

  await sim.control("POST", "faults/route_fail", {
    path: "groups/:no/setting",
    method: "PUT",
    status: 500,
    msg: "模拟的服务错误",
  });
  const before = (await aliceConversation("2:g_team"))?.stick ?? 0;
  await page(`document.querySelector('[role="switch"][aria-label="聊天置顶"]').click();`);
  await waitFor("the service's message", async () => (await bodyText()).includes("模拟的服务错误"));
  await waitFor("the switch to go back", async () => (await switchState("聊天置顶")) === String(before === 1));
  assert.equal((await aliceConversation("2:g_team"))?.stick ?? 0, before);
});

test("the group avatar: the owner crops a new picture and it is uploaded", async () => {
  const versionBefore = (await sim.control("GET", "state")).groups.find((g) => g.group_no === "g_team").avatar_version;
  assert.ok(await clickText("button", "群头像"));
  await waitFor("the avatar page", () => page(`return !!document.querySelector('[data-testid="channel-avatar"]');`));
  await page(
    `const canvas = document.createElement("canvas");
     canvas.width = 640; canvas.height = 400;
     const g = canvas.getContext("2d");
     const grad = g.createLinearGradient(0, 0, 640, 400);
     grad.addColorStop(0, "#4a90d9"); grad.addColorStop(1, "#f5a623");
     g.fillStyle = grad; g.fillRect(0, 0, 640, 400);
     g.fillStyle = "#ffffff"; g.beginPath(); g.arc(320, 200, 120, 0, Math.PI * 2); g.fill();
     const blob = await new Promise((r) => canvas.toBlob(r, "image/png"));
     const input = document.querySelector('[data-testid="avatar-file"]');
     const files = new DataTransfer();
     files.items.add(new File([blob], "new-avatar.png", { type: "image/png" }));
     input.files = files.files;
     input.dispatchEvent(new Event("change", { bubbles: true }));`,
  );
  await waitFor("the cropper", () => page(`return !!document.querySelector('[data-testid="avatar-editor"] canvas');`));
  await new Promise((r) => setTimeout(r, 500));
  await screenshot(app, "main", "group-avatar-cropper");
  assert.ok(await clickText("button", "完成"));
  await waitFor("the upload to reach the service", async () => {
    const group = (await sim.control("GET", "state")).groups.find((g) => g.group_no === "g_team");
    return group.avatar_version > versionBefore;
  });
  await waitFor("the page to pop back", () => page(`return !document.querySelector('[data-testid="avatar-editor"]');`));
});

/** A PNG drawn in the page (a gradient with a disc), as Base64. */
const pagePng = (width, height, from, to) =>
  page(
    `const [w, h, a, b] = arguments;
     const canvas = document.createElement("canvas");
     canvas.width = w; canvas.height = h;
     const g = canvas.getContext("2d");
     const grad = g.createLinearGradient(0, 0, w, h);
     grad.addColorStop(0, a); grad.addColorStop(1, b);
     g.fillStyle = grad; g.fillRect(0, 0, w, h);
     g.fillStyle = "rgba(255,255,255,0.85)"; g.beginPath();
     g.arc(w / 2, h / 2, Math.min(w, h) / 4, 0, Math.PI * 2); g.fill();
     return canvas.toDataURL("image/png").split(",")[1];`,
    width,
    height,
    from,
    to,
  );

async function receivedSends() {
  const text = await (await fetch(`${sim.origin}/__sim/received?uid=u_alice`)).text();
  return JSON.parse(text.replace(/"message_id":(\d+)/g, '"message_id":"$1"')).sends;
}

test("a pasted picture opens the send preview and is sent after its file was uploaded", async () => {
  // Back to the conversation: the settings panel closes.
  while (await clickText('[data-testid="channel-settings-panel"] button', "返回")) await new Promise((r) => setTimeout(r, 400));
  assert.ok(await clickText('[data-testid="channel-settings-panel"] button', "关闭"));
  const before = (await receivedSends()).length;
  await page(
    `const bytes = Uint8Array.from(atob(arguments[0]), (c) => c.charCodeAt(0));
     const file = new File([bytes], "pasted.png", { type: "image/png" });
     const event = new Event("paste", { bubbles: true, cancelable: true });
     Object.defineProperty(event, "clipboardData", { value: { files: [file], items: [], types: ["Files"] } });
     document.body.dispatchEvent(event);`,
    await pagePng(480, 320, "#f2994a", "#eb5757"),
  );
  await waitFor("the send preview", async () => (await bodyText()).includes("发送图片"));
  await waitFor("the preview to load", () =>
    page(`const b = [...document.querySelectorAll('[data-testid="file-dialog"] button')].find((e) => e.textContent === "发送");
          return !!b && !b.disabled;`),
  );
  await new Promise((r) => setTimeout(r, 500));
  await screenshot(app, "main", "image-send-preview");
  assert.ok(await clickText('[data-testid="file-dialog"] button', "发送"));
  const send = await waitFor("the image SEND at chatsim", async () => {
    const sends = (await receivedSends()).slice(before);
    return sends.find((s) => s.channel_id === "g_team" && s.payload?.type === 2) ?? null;
  });
  assert.ok(send.payload.url, "the SEND names the uploaded file");
  assert.equal([send.payload.width, send.payload.height].join("x"), "480x320");
  const file = await fetch(new URL(send.payload.url, sim.base));
  assert.equal(file.status, 200, "the file was uploaded before the message went out");
});

test("an image message opens in the viewer; a right-click offers save and copy", async () => {
  // Bob uploads a picture as the service's file routes take it and sends it to the group.
  const picture = Buffer.from(await pagePng(960, 640, "#2f80ed", "#56ccf2"), "base64");
  const headers = { token: "token-bob" };
  const target = await (
    await fetch(`${sim.base}file/upload?path=${encodeURIComponent(`/2/g_team/e2e-${Date.now()}.png`)}&type=chat`, { headers })
  ).json();
  const form = new FormData();
  form.append("file", new Blob([picture], { type: "image/png" }), "e2e.png");
  const uploaded = await (await fetch(new URL(target.url, sim.base), { method: "POST", headers, body: form })).json();
  await sim.control("POST", "messages", {
    from_uid: "u_bob",
    channel_id: "g_team",
    channel_type: 2,
    payload: { type: 2, url: uploaded.path, width: 960, height: 640 },
  });
  // The picture sent from this device shows at once; the viewer lists Bob's beside it.
  await waitFor("the image in the conversation", () =>
    page(`const imgs = [...document.querySelectorAll('[data-testid="conversation-page"] img.cursor-zoom-in')]
            .filter((i) => i.complete && i.naturalWidth > 0);
          const img = imgs[imgs.length - 1];
          if (img) img.click();
          return !!img;`),
  );
  await waitFor("the viewer", () =>
    page(`return !!document.querySelector(".PhotoView-Portal img") && document.querySelector(".PhotoView-Portal img").complete;`),
  );
  await new Promise((r) => setTimeout(r, 600));
  await page(
    `const img = document.querySelector(".PhotoView-Portal img");
     const r = img.getBoundingClientRect();
     img.dispatchEvent(new MouseEvent("contextmenu", { bubbles: true, cancelable: true, clientX: r.left + r.width / 2, clientY: r.top + r.height / 2 }));`,
  );
  const items = await page(`return [...document.querySelectorAll('[role="menuitem"]')].map((e) => e.textContent);`);
  assert.deepEqual(items, ["保存图片", "复制图片"]);
  await screenshot(app, "main", "image-viewer");
  assert.ok(await clickText('[role="menuitem"]', "复制图片"));
  assert.equal(await page(`return document.querySelectorAll('[role="menu"]').length;`), 0);
  assert.ok(await clickText(".PhotoView-Portal button", "关闭"));
  await waitFor("the viewer to close", () => page(`return !document.querySelector(".PhotoView-Portal img");`));
});

test("an invitation shows the service's join page in a frame that reaches neither the page nor the bridge", async () => {
  await sim.control("POST", "messages", {
    from_uid: "u_bob",
    channel_id: "u_alice",
    channel_type: 1,
    payload: { type: 16, org_id: "org_7", org_name: "星河科技", inviter: "u_bob", inviter_name: "Bob", code: "c0de" },
  });
  await openConversationShown(app, "u_bob", 1);
  await recordEvents(app, "main", "join-page-probe");
  await waitFor("the invitation", () =>
    page(`const card = [...document.querySelectorAll('[data-testid="conversation-page"] button')]
            .find((b) => b.textContent.includes("Bob 邀请加入 星河科技"));
          if (card) card.click();
          return !!card;`),
  );
  await waitFor("the join dialog's frame", () => page(`return !!document.querySelector('iframe[title="加入组织"]');`));
  const src = await page(`return document.querySelector('iframe[title="加入组织"]').src;`);
  assert.equal(src, `${sim.base.replace(/v1\/$/, "")}web/join_org.html?org_id=org_7&uid=u_bob&code=c0de`);

  // What the page found, read inside the frame.
  const driver = await switchToWindow(app, "main");
  const frame = await withTimeout(driver.findElement(By.css('iframe[title="加入组织"]')), "find the frame");
  await withTimeout(driver.switchTo().frame(frame), "switch into the frame");
  let found;
  try {
    await waitFor("the join page's script", async () => {
      found = await withTimeout(driver.executeScript("return { ...document.body.dataset, text: document.body.innerText };"), "read the frame");
      return found.done === "1";
    });
  } finally {
    await withTimeout(driver.switchTo().defaultContent(), "back to the page");
  }
  assert.ok(found.text.includes("组织 org_7，邀请人 u_bob"), found.text);
  assert.equal(found.parent, "blocked");
  assert.equal(found.bridge, "blocked");
  // WebKit hands the message handler to every frame; what the frame posts is not heard.
  await new Promise((r) => setTimeout(r, 500));
  assert.deepEqual(await recordedEvents(app, "main", "join-page-probe"), []);
  await screenshotBothThemes(app, "main", "join-org");
  await page(`document.querySelector('[role="dialog"][aria-label="加入组织"] [aria-label="关闭"]')?.click();`);
  await waitFor("the dialog to close", () => page(`return !document.querySelector('iframe[title="加入组织"]');`));
});

// Last in the suite: it takes the main window away from the app's page.
test("a window whose top frame shows the service's page gives that page no bridge", async () => {
  const driver = await switchToWindow(app, "main");
  await withTimeout(driver.get(`${sim.base.replace(/v1\/$/, "")}web/join_org.html?org_id=org_7&uid=u_bob&code=c0de`), "open the service's page");
  await waitFor("the service's page", async () =>
    (await withTimeout(driver.executeScript("return document.body?.dataset.done === '1';"), "read the page")) === true,
  );
  assert.equal(await withTimeout(driver.executeScript("return typeof window.__VARNIK__;"), "read the bridge"), "undefined");
});
