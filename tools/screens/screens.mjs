// Renders every screen of the app for review: the real binary (built by `make app`) signed in to
// the simulated chat service's demo world, one screenshot per screen under build/screens/screens/
// (or VARNIK_SCREENS_DIR), named by screen and theme ("main-chat-light.png", "main-chat-dark.png").
// The login window is shot against a plain chatsim first: the demo scans every new code after a
// second, which would leave no time to see the code itself.
//   make screens        (VARNIK_BIN defaults to build/dev/src/main/varnik)

import fs from "node:fs";
import { createRequire } from "node:module";
import os from "node:os";
import path from "node:path";

import { startChatsim } from "../chatsim/testing.mjs";
import { screenshot, startApp, stopApp, waitFor } from "../../tests/e2e/harness.mjs";
import { openConversation, signInByQr } from "../../tests/e2e/session.mjs";
import { inPage, invokeFrom, openWindows } from "../../tests/e2e/windows.mjs";

const { Key } = createRequire(import.meta.url)("../../tests/e2e/node_modules/selenium-webdriver");
const root = path.resolve(path.dirname(new URL(import.meta.url).pathname), "../..");
const binary = process.env.VARNIK_BIN ?? path.join(root, "build/dev/src/main/varnik");
process.env.VARNIK_SCREENS_DIR ??= path.join(root, "build/screens/screens");
const DEMO_UID = "u_demo";

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Switches the page's palette the way the settings drawer does (the body's `theme-mode`).
async function setTheme(app, label, dark) {
  await inPage(
    app,
    label,
    `if (arguments[0]) document.body.setAttribute("theme-mode", "dark");
     else document.body.removeAttribute("theme-mode");
     await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));`,
    dark,
  );
}

const shots = [];

// Saves the window in both themes (or only as it is, for screens without a theme).
async function shoot(app, label, name, { themed = true } = {}) {
  if (!themed) {
    shots.push(await screenshot(app, label, name));
    return;
  }
  for (const dark of [false, true]) {
    await setTheme(app, label, dark);
    await sleep(150);
    shots.push(await screenshot(app, label, `${name}-${dark ? "dark" : "light"}`));
  }
  await setTheme(app, label, false);
}

// Clicks the first element that matches the selector in the window; false when there is none.
function click(app, label, selector) {
  return inPage(
    app,
    label,
    `const el = document.querySelector(arguments[0]);
     if (!el) return false;
     el.click();
     return true;`,
    selector,
  );
}

function exists(app, label, selector) {
  return inPage(app, label, `return !!document.querySelector(arguments[0]);`, selector);
}

// A right click (contextmenu) on the first match.
function rightClick(app, label, selector) {
  return inPage(
    app,
    label,
    `const el = document.querySelector(arguments[0]);
     if (!el) return false;
     const r = el.getBoundingClientRect();
     el.dispatchEvent(new MouseEvent("contextmenu", { bubbles: true, cancelable: true, button: 2,
       clientX: r.left + r.width / 2, clientY: r.top + r.height / 2 }));
     return true;`,
    selector,
  );
}

// Types into an input the way React hears it (the native value setter, then an input event).
function typeInto(app, label, selector, text) {
  return inPage(
    app,
    label,
    `const el = document.querySelector(arguments[0]);
     if (!el) return false;
     el.focus();
     const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set;
     setter.call(el, arguments[1]);
     el.dispatchEvent(new Event("input", { bubbles: true }));
     return true;`,
    selector,
    text,
  );
}

// A real Escape key press in the window (WebDriver actions reach the focused element).
async function pressEscape(app, label) {
  await inPage(app, label, "return true;");
  await app.driver.actions().sendKeys(Key.ESCAPE).perform();
  await sleep(300);
}

async function loginScreens(dataHome) {
  const sim = await startChatsim();
  let app;
  try {
    app = await startApp(binary, {
      extraEnv: { VARNIK_API_BASE: sim.base, XDG_DATA_HOME: dataHome },
    });
    await waitFor(
      "the QR code in the login window",
      async () =>
        (await openWindows(app)).has("login") &&
        inPage(
          app,
          "login",
          `return !!document.querySelector("svg[data-qrcode]") && !document.getElementById("initial-loading");`,
        ),
      30000,
    );
    await shoot(app, "login", "login-qr");
  } finally {
    await stopApp(app);
    await sim.stop();
  }
}

// Waits until the selector matches in the window; false when it never does.
async function appears(app, label, selector, ms = 8000) {
  try {
    await waitFor(selector, () => exists(app, label, selector), ms);
    return true;
  } catch {
    return false;
  }
}

// Each screen: how to reach it from the signed-in main window, and how to leave it again.
const MAIN_SCREENS = [
  {
    name: "main-chat",
    async show(app) {
      await openConversation(app, "g_product", 2);
      const shown = await appears(app, "main", '[data-testid="conversation-page"]');
      await sleep(1500);
      return shown;
    },
  },
  {
    name: "image-viewer",
    async show(app) {
      const selector = '[data-testid="conversation-page"] img.cursor-zoom-in';
      if (!(await appears(app, "main", selector, 5000))) return false;
      await inPage(
        app,
        "main",
        `const all = document.querySelectorAll(arguments[0]);
         all[all.length - 1].click();`,
        selector,
      );
      const shown = await appears(app, "main", ".PhotoView-Portal");
      await sleep(1000);
      return shown;
    },
    hide: (app) => pressEscape(app, "main"),
  },
  {
    name: "channel-settings",
    async show(app) {
      if (!(await click(app, "main", '[data-testid="conversation-header-avatar"]'))) return false;
      const shown = await appears(app, "main", '[data-testid="channel-settings-panel"]');
      await sleep(1000);
      return shown;
    },
    hide: (app) => click(app, "main", '[data-testid="conversation-header-avatar"]'),
  },
  {
    name: "conversation-list-menu",
    async show(app) {
      if (!(await rightClick(app, "main", '[data-testid="conversation-row"]'))) return false;
      return appears(app, "main", '[data-testid="conversation-menu"]');
    },
    hide: (app) => pressEscape(app, "main"),
  },
  {
    name: "settings-drawer",
    async show(app) {
      if (!(await click(app, "main", '[data-testid="menu-avatar"]'))) return false;
      const shown = await appears(app, "main", '[data-testid="settings-drawer"][data-open="1"]');
      await sleep(500);
      return shown;
    },
    // the shade beside the drawer closes it
    hide: (app) =>
      inPage(
        app,
        "main",
        `document.querySelector('[data-testid="settings-drawer"]')?.previousElementSibling?.click();
         await new Promise((r) => setTimeout(r, 500));`,
      ),
  },
  {
    name: "global-search",
    async show(app) {
      if (!(await click(app, "main", '[data-testid="chat-search"]'))) return false;
      if (!(await appears(app, "main", '[data-testid="global-search"]'))) return false;
      if (await typeInto(app, "main", '[data-testid="global-search"] input', "跑步")) {
        await sleep(1500);
      }
      return true;
    },
    hide: (app) => pressEscape(app, "main"),
  },
  {
    name: "notification-cards",
    label: "notify",
    async show(app) {
      const cards = [
        ["林晓", "早上好！今天的站会改到十点", "u_lin", 1],
        ["产品研发群", "陈建国: 新版本的需求文档已经更新", "g_product", 2],
      ];
      for (const [i, [title, body, channelId, channelType]] of cards.entries()) {
        const [outcome, value] = await invokeFrom(app, "main", "push_notification", {
          payload: {
            id: `screens-${i}`,
            channelId,
            channelType,
            title,
            body,
            avatarUrl: "",
            avatarText: title.slice(0, 1),
            avatarColor: "#4a90d9",
            fromUid: channelType === 1 ? channelId : "u_chen",
            messageId: `screens-${i}`,
          },
        });
        if (outcome !== "ok") throw new Error(`push_notification: ${value}`);
      }
      try {
        await waitFor(
          "the cards in the notify window",
          () =>
            inPage(
              app,
              "notify",
              `return document.body.innerText.includes(arguments[0]);`,
              "早上好",
            ),
          8000,
        );
      } catch {
        return false;
      }
      await sleep(800);
      return true;
    },
    hide: (app) => invokeFrom(app, "main", "hide_notify_window", {}),
  },
  {
    name: "main-contacts",
    async show(app) {
      if (!(await click(app, "main", '[data-testid="menu-contacts"]'))) return false;
      const shown = await appears(app, "main", '[data-testid="contacts-row"]');
      await sleep(800);
      return shown;
    },
  },
  {
    name: "main-new-friends",
    async show(app) {
      if (!(await click(app, "main", '[data-testid="contacts-header-friends.new"]'))) return false;
      const shown = await appears(app, "main", '[data-testid="new-friend-row"]');
      await sleep(500);
      return shown;
    },
    hide: (app) => backInMiddleColumn(app),
  },
  {
    name: "main-friend-add",
    async show(app) {
      await openChatMenu(app, "添加朋友");
      return appears(app, "main", '[data-testid="friend-add"]');
    },
    hide: (app) => backInMiddleColumn(app),
  },
  {
    name: "main-user-page",
    async show(app) {
      if (!(await rightClick(app, "main", '[data-testid="contacts-row"]'))) return false;
      if (!(await appears(app, "main", '[data-testid="contacts-context-menu"]'))) return false;
      await inPage(
        app,
        "main",
        `[...document.querySelectorAll('[data-testid="contacts-context-menu"] button')]
           .find((b) => b.textContent === "查看资料")?.click();`,
      );
      const shown = await appears(app, "main", '[data-testid="user-info-action"]');
      await sleep(500);
      return shown;
    },
    hide: (app) => pressEscape(app, "main"),
  },
  {
    name: "main-group-new",
    async show(app) {
      await openChatMenu(app, "发起群聊");
      const shown = await appears(app, "main", '[data-testid="group-new-candidate"]');
      await sleep(500);
      return shown;
    },
    hide: (app) => pressEscape(app, "main"),
  },
  {
    name: "main-me-info",
    async show(app) {
      if (!(await click(app, "main", '[data-testid="menu-avatar"]'))) return false;
      if (!(await appears(app, "main", '[data-testid="drawer-profile"]'))) return false;
      await click(app, "main", '[data-testid="drawer-profile"]');
      const shown = await appears(app, "main", '[data-testid="me-info"]');
      await sleep(500);
      return shown;
    },
    async hide(app) {
      await pressEscape(app, "main");
      await inPage(
        app,
        "main",
        `document.querySelector('[data-testid="drawer-backdrop"]')?.click();
         await new Promise((r) => setTimeout(r, 500));`,
      );
    },
  },
];

// Goes back one page in the middle column.
function backInMiddleColumn(app) {
  return inPage(
    app,
    "main",
    `document.querySelector('[data-view-queue="left"] > div:not([aria-hidden]):not([hidden]) [aria-label="返回"]')?.click();
     await new Promise((r) => setTimeout(r, 300));`,
  );
}

// Opens the chat page's "+" menu and chooses an entry.
async function openChatMenu(app, title) {
  await click(app, "main", '[data-testid="menu-chat"]');
  await appears(app, "main", '[data-testid="chat-add"]');
  await click(app, "main", '[data-testid="chat-add"]');
  await sleep(300);
  await inPage(
    app,
    "main",
    `[...document.querySelectorAll("button")].find((b) => b.textContent.trim() === arguments[0])?.click();`,
    title,
  );
}

async function mainScreens(dataHome) {
  const sim = await startChatsim({ args: ["--demo"] });
  let app;
  const skipped = [];
  try {
    app = await startApp(binary, {
      extraEnv: { VARNIK_API_BASE: sim.base, XDG_DATA_HOME: dataHome },
    });
    await signInByQr(app, sim, DEMO_UID);
    await sleep(1000);
    for (const screen of MAIN_SCREENS) {
      const label = screen.label ?? "main";
      let shown = false;
      try {
        shown = await screen.show(app);
      } catch (error) {
        console.warn(`screens: ${screen.name}: ${error.message}`);
      }
      if (!shown) {
        skipped.push(screen.name);
        continue;
      }
      await shoot(app, label, screen.name, { themed: screen.themed ?? true });
      await screen.hide?.(app);
    }
  } finally {
    await stopApp(app);
    await sim.stop();
  }
  return skipped;
}

async function main() {
  if (!fs.existsSync(binary)) throw new Error(`no binary at ${binary} (make app builds it)`);
  const dataHome = fs.mkdtempSync(path.join(os.tmpdir(), "varnik-screens-"));
  try {
    await loginScreens(dataHome);
    const skipped = await mainScreens(dataHome);
    for (const file of shots) console.log(path.relative(root, file));
    if (skipped.length) console.log(`not reached: ${skipped.join(", ")}`);
  } finally {
    fs.rmSync(dataHome, { recursive: true, force: true });
  }
}

await main();
