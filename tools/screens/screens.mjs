// Renders every screen of the app for review: the real binary (built by `make app`) signed in to
// the simulated chat service's demo world, one screenshot per screen under build/screens/screens/
// (or VARNIK_SCREENS_DIR), named by screen and theme ("main-chat-light.png", "main-chat-dark.png").
// The login window is shot against a plain chatsim first: the demo scans every new code after a
// second, which would leave no time to see the code itself.
//   make screens        (VARNIK_BIN defaults to build/dev/src/main/varnik, VARNIK_TESTPAGE_BIN
//                        to build/testpage/src/main/varnik for the rooms; `--rooms` shoots only those)

import fs from "node:fs";
import net from "node:net";
import { createRequire } from "node:module";
import os from "node:os";
import path from "node:path";

import { startChatsim } from "../chatsim/testing.mjs";
import {
  screenshot,
  screenshotBothThemes,
  startApp,
  stopApp,
  waitFor,
} from "../../tests/e2e/harness.mjs";
import {
  mergedForward,
  pasteFile,
  pinFromOwnClient,
  storedFileMessage,
} from "../../tests/e2e/file_messages.mjs";
import { openConversation, signInByQr } from "../../tests/e2e/session.mjs";
import { inPage, invokeFrom, openWindows } from "../../tests/e2e/windows.mjs";

const { Key } = createRequire(import.meta.url)(
  "../../tests/e2e/node_modules/selenium-webdriver",
);
const root = path.resolve(
  path.dirname(new URL(import.meta.url).pathname),
  "../..",
);
const binary =
  process.env.VARNIK_BIN ?? path.join(root, "build/dev/src/main/varnik");
// The live rooms have no tab in production: their screens come from the executable that
// embeds the test-mode front end (`make app-testpage`).
const testpageBinary =
  process.env.VARNIK_TESTPAGE_BIN ??
  path.join(root, "build/testpage/src/main/varnik");
process.env.VARNIK_SCREENS_DIR ??= path.join(root, "build/screens/screens");
const DEMO_UID = "u_demo";

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

const shots = [];

// Saves the window in both themes (or only as it is, for screens without a theme).
async function shoot(app, label, name, { themed = true } = {}) {
  if (!themed) shots.push(await screenshot(app, label, name));
  else shots.push(...(await screenshotBothThemes(app, label, name)));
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
  return inPage(
    app,
    label,
    `return !!document.querySelector(arguments[0]);`,
    selector,
  );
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

// Scrolls the message list until the first match sits in the middle of the view: a conversation
// opens at its first unread message, which can leave the newest messages below the fold.
async function reveal(app, label, selector) {
  await inPage(
    app,
    label,
    `document.querySelector(arguments[0])?.scrollIntoView({ block: "center" });`,
    selector,
  );
  await sleep(400);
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

// The payment API as a demo user calls it (red envelopes of others for the cards and dialogs).
async function payAs(sim, uid, method, route, body) {
  const answer = await fetch(`${sim.base}payment/${route}`, {
    method,
    headers: {
      "content-type": "application/json",
      token: `token-${uid.slice(2)}`,
    },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  return (await answer.json()).result;
}

// A red envelope from `uid` in the group, with its message; gives the envelope's id.
async function envelopeFrom(
  sim,
  uid,
  group,
  { count, amount, type = "Random", blessing },
) {
  await sim.control("POST", "payment/password", { uid, password: "000000" });
  const envelope = await payAs(sim, uid, "POST", "red-envelope/send", {
    currencyId: "cur_cny",
    totalAmount: amount,
    totalCount: count,
    redEnvelopeType: type,
    redEnvelopeTarget: "Group",
    targetId: group,
    description: blessing,
    paymentPassword: "000000",
  });
  await sim.control("POST", "messages", {
    from_uid: uid,
    channel_id: group,
    channel_type: 2,
    payload: { type: 9, redpacket_no: envelope.id, blessing },
  });
  return envelope.id;
}

const WALLET_GATE = '[data-testid="wallet-gate"]';

// Opens the settings drawer from the avatar; false when it does not open.
async function openDrawer(app) {
  if (!(await click(app, "main", '[data-testid="menu-avatar"]'))) return false;
  return appears(app, "main", '[data-testid="settings-drawer"][data-open="1"]');
}

// Opens the wallet from the drawer and waits for its password check to end as `gate`.
async function openWallet(app, gate) {
  if (!(await openDrawer(app))) return false;
  await click(app, "main", '[data-testid="drawer-wallet"]');
  return appears(app, "main", `${WALLET_GATE}[data-gate="${gate}"]`);
}

const closeWallet = (app) =>
  click(app, "main", '[data-testid="wallet-modal"] [aria-label="关闭"]');

// A wallet tab, shown once its content has loaded.
function walletTab(tab, ready) {
  return {
    name: `wallet-${tab.name}`,
    async show(app) {
      if (
        !(await click(app, "main", `[data-testid="wallet-tab-${tab.label}"]`))
      )
        return false;
      const shown = await appears(app, "main", ready);
      await sleep(500);
      return shown;
    },
  };
}

// The red-envelope dialog of the card with that envelope id.
async function openEnvelope(app, id, ready) {
  const card = `[data-testid="redpacket-card"][data-redpacket="${id}"]`;
  if (!(await appears(app, "main", card))) return false;
  await inPage(
    app,
    "main",
    `document.querySelector(arguments[0]).scrollIntoView(); document.querySelector(arguments[0]).click();`,
    card,
  );
  const shown = await appears(app, "main", ready);
  await sleep(600);
  return shown;
}

const closeEnvelope = (app) =>
  inPage(
    app,
    "main",
    `const close = [...document.querySelectorAll('[data-testid="redpacket-detail"] button')].find((b) => b.textContent.trim() === "关闭");
     close?.click();
     await new Promise((r) => setTimeout(r, 400));`,
  );

const envelopes = {};

// The send dialog's form filled for a normal envelope of one, paid with the demo password.
function fillEnvelope(app, amount) {
  return inPage(
    app,
    "main",
    `const testid = (id) => document.querySelector('[data-testid="' + id + '"]');
     const fill = (id, value) => {
       const el = testid(id);
       Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set.call(el, value);
       el.dispatchEvent(new Event("input", { bubbles: true }));
     };
     testid("redpacket-type-Normal").click();
     fill("redpacket-count", "1"); fill("redpacket-amount", arguments[0]);
     fill("redpacket-password", "000000");
     await new Promise((r) => setTimeout(r, 200));
     testid("redpacket-submit").click();`,
    amount,
  );
}

// The ids of the kept envelopes the send dialog offers, in its order.
const keptOffered = (app) =>
  inPage(
    app,
    "main",
    `return [...document.querySelectorAll('[data-testid="redpacket-kept"]')].map((e) => e.dataset.envelope);`,
  );

async function offersKept(app, count) {
  try {
    await waitFor(
      `${count} kept envelopes offered`,
      async () => (await keptOffered(app)).length === count,
      30000,
    );
    await sleep(400);
    return true;
  } catch {
    return false;
  }
}

const PAY_MS = 12000;

// Paid envelopes whose message did not go out, in the group: the question on closing while the
// payment is out, the offer of one and of two, the one whose message is on its way, and the
// question on closing with one kept. The service answers the payment late and refuses both
// messages; the post on its way is answered once the link comes back, the other posted last.
const KEPT_ENVELOPE_SCREENS = [
  {
    name: "redpacket-close-while-paying",
    async show(app, sim) {
      await sim.control("POST", "faults/route_delay", {
        path: "payment/red-envelope/send",
        ms: PAY_MS,
      });
      await sim.control("POST", "faults/sendack_reason", {
        uid: DEMO_UID,
        count: 2,
      });
      if (!(await click(app, "main", '[data-testid="toolbar-redpacket"]')))
        return false;
      if (!(await appears(app, "main", '[data-testid="redpacket-amount"]')))
        return false;
      await fillEnvelope(app, "2.00");
      await sleep(300);
      await click(
        app,
        "main",
        '[data-testid="redpacket-send"] [aria-label="关闭"]',
      );
      const shown = await appears(
        app,
        "main",
        '[data-testid="redpacket-close-question"]',
      );
      await sleep(300);
      return shown;
    },
    async hide(app, sim) {
      await click(app, "main", '[data-testid="redpacket-stay"]');
      await sim.control("POST", "faults/route_delay", {
        path: "payment/red-envelope/send",
        ms: 0,
      });
    },
  },
  {
    name: "redpacket-kept-one",
    show: (app) => offersKept(app, 1),
  },
  {
    name: "redpacket-kept-two",
    async show(app) {
      if (!(await click(app, "main", '[data-testid="redpacket-new"]')))
        return false;
      if (!(await appears(app, "main", '[data-testid="redpacket-amount"]')))
        return false;
      await fillEnvelope(app, "3.00");
      return offersKept(app, 2);
    },
  },
  {
    name: "redpacket-kept-sending",
    async show(app, sim) {
      // the service takes the message, and its answer stays on the way
      await sim.control("POST", "faults/delay_sendack", {
        uid: DEMO_UID,
        ms: 600000,
      });
      if (
        !(await click(
          app,
          "main",
          '[data-testid="redpacket-kept"] [data-testid="redpacket-post"]',
        ))
      )
        return false;
      const shown = await appears(
        app,
        "main",
        '[data-testid="redpacket-sending"]',
      );
      await sleep(400);
      return shown;
    },
  },
  {
    name: "redpacket-close-kept",
    async show(app) {
      await click(
        app,
        "main",
        '[data-testid="redpacket-send"] [aria-label="关闭"]',
      );
      const shown = await appears(
        app,
        "main",
        '[data-testid="redpacket-close-question"]',
      );
      await sleep(300);
      return shown;
    },
    async hide(app, sim) {
      await click(app, "main", '[data-testid="redpacket-stay"]');
      // the link comes back and the send on its way is answered; the other is posted
      await sim.control("POST", "faults/delay_sendack", {
        uid: DEMO_UID,
        off: true,
      });
      await sim.control("POST", "links/close", { uid: DEMO_UID });
      await offersKept(app, 1).catch(() => false);
      await waitFor(
        "the last kept envelope's button",
        () =>
          exists(app, "main", '[data-testid="redpacket-post"]:not([disabled])'),
        60000,
      ).catch(() => {});
      await click(app, "main", '[data-testid="redpacket-post"]');
      await waitFor(
        "the send dialog closed",
        async () =>
          !(await exists(app, "main", '[data-testid="redpacket-send"]')),
        30000,
      ).catch(() => pressEscape(app, "main"));
    },
  },
];

// The wallet and red-envelope screens: the password check's outcomes, each tab, and in a group
// the card, the send dialog and the envelope dialog in each state.
const WALLET_SCREENS = [
  {
    name: "wallet-no-password",
    async show(app, sim) {
      // the demo user has a payment password: this screen is of one without
      await sim.control("POST", "payment/password", { uid: DEMO_UID, password: null });
      return openWallet(app, "no-password");
    },
    hide: closeWallet,
  },
  {
    name: "wallet-load-failed",
    async show(app, sim) {
      await sim.control("POST", "faults/route_fail", {
        path: "payment/setting/has-payment-password",
        status: 500,
      });
      return openWallet(app, "failed");
    },
    hide: closeWallet,
  },
  {
    name: "wallet-overview",
    async show(app, sim) {
      await sim.control("POST", "payment/password", {
        uid: DEMO_UID,
        password: "000000",
      });
      await sim.control("POST", "payment/trades", { uid: DEMO_UID, count: 45 });
      if (!(await openWallet(app, "ready"))) return false;
      const shown = await appears(app, "main", '[data-testid="wallet-card"]');
      await sleep(500);
      return shown;
    },
  },
  walletTab({ name: "trades", label: "明细" }, '[data-testid="trade-pager"]'),
  {
    // a later page that fails: the rows shown stay, the failure and 重试 under them, the pager
    name: "wallet-trades-later-failed",
    async show(app, sim) {
      await sim.control("POST", "faults/route_fail", {
        path: "payment/trade/search",
        status: 500,
      });
      if (!(await click(app, "main", '[aria-label="下一页"]'))) return false;
      const shown = await appears(app, "main", '[data-testid="trade-failure"]');
      // the user pressed 下一页 under the rows: the panel is scrolled to its end
      await reveal(app, "main", '[data-testid="trade-pager"]');
      return shown;
    },
    // 重试 loads the page, for the tabs after it
    hide: (app) =>
      inPage(
        app,
        "main",
        `[...document.querySelectorAll('[data-testid="wallet-panel"] button')].find((b) => b.textContent.trim() === "重试")?.click();
         await new Promise((r) => setTimeout(r, 600));`,
      ),
  },
  walletTab(
    { name: "recharge", label: "充值" },
    '[data-testid="wallet-channel"]',
  ),
  walletTab(
    { name: "withdraw", label: "提现" },
    '[data-testid="withdraw-amount"]',
  ),
  {
    ...walletTab(
      { name: "transfer", label: "转账" },
      '[data-testid="transfer-to"]',
    ),
    hide: closeWallet,
  },
  {
    name: "redpacket-card",
    async show(app, sim) {
      envelopes.finished = await envelopeFrom(sim, "u_lin", "g_product", {
        count: 1,
        amount: 8.88,
        type: "Normal",
        blessing: "周末愉快",
      });
      await payAs(sim, "u_chen", "PUT", "red-envelope-claim/claiming", {
        id: envelopes.finished,
      });
      envelopes.expired = await envelopeFrom(sim, "u_wang", "g_product", {
        count: 3,
        amount: 5,
        blessing: "早点下班",
      });
      await sim.control("POST", "payment/red-envelopes/latest/expire");
      envelopes.open = await envelopeFrom(sim, "u_chen", "g_product", {
        count: 3,
        amount: 10,
        blessing: "新版本上线大吉",
      });
      await payAs(sim, "u_zhao", "PUT", "red-envelope-claim/claiming", {
        id: envelopes.open,
      });
      await openConversation(app, "g_product", 2);
      const shown = await appears(
        app,
        "main",
        `[data-testid="redpacket-card"][data-redpacket="${envelopes.open}"]`,
      );
      await sleep(1200);
      if (shown)
        await reveal(
          app,
          "main",
          `[data-testid="redpacket-card"][data-redpacket="${envelopes.open}"]`,
        );
      return shown;
    },
  },
  {
    name: "redpacket-detail-open",
    show: (app) =>
      openEnvelope(app, envelopes.open, '[data-testid="redpacket-open"]'),
  },
  {
    name: "redpacket-detail-claimed",
    async show(app) {
      if (!(await click(app, "main", '[data-testid="redpacket-open"]')))
        return false;
      const shown = await appears(
        app,
        "main",
        '[data-testid="redpacket-claimed"]',
      );
      await sleep(500);
      return shown;
    },
    hide: closeEnvelope,
  },
  {
    name: "redpacket-detail-finished",
    show: (app) =>
      openEnvelope(app, envelopes.finished, '[data-testid="redpacket-chip"]'),
    hide: closeEnvelope,
  },
  {
    name: "redpacket-detail-expired",
    show: (app) =>
      openEnvelope(app, envelopes.expired, '[data-testid="redpacket-chip"]'),
    hide: closeEnvelope,
  },
  {
    name: "redpacket-send-group",
    async show(app) {
      if (!(await click(app, "main", '[data-testid="toolbar-redpacket"]')))
        return false;
      if (!(await appears(app, "main", '[data-testid="redpacket-amount"]')))
        return false;
      await typeInto(app, "main", '[data-testid="redpacket-count"]', "3");
      await typeInto(app, "main", '[data-testid="redpacket-amount"]', "0.1");
      await sleep(400);
      return true;
    },
    hide: (app) => pressEscape(app, "main"),
  },
  ...KEPT_ENVELOPE_SCREENS,
];

const cancelFileDialog = (app) =>
  inPage(
    app,
    "main",
    `[...document.querySelectorAll('[data-testid="file-dialog"] button')].find((b) => b.textContent === "取消")?.click();
     await new Promise((r) => setTimeout(r, 300));`,
  );

// A message of the demo world, from `from` in the person chat of the demo user and u_lin.
function demoMessage(sim, from, payload) {
  return sim.control("POST", "messages", {
    from_uid: from,
    channel_id: from === DEMO_UID ? "u_lin" : DEMO_UID,
    channel_type: 1,
    ...(typeof payload === "string" ? { text: payload } : { payload }),
  });
}

// Files, pinned messages and merged-forward records in the person chat with u_lin.
const FILE_SCREENS = [
  {
    name: "file-cards",
    async show(app, sim) {
      const plan = await storedFileMessage(sim, "产品路线图 2026.pdf", 2_400_000);
      await demoMessage(sim, "u_lin", plan.payload);
      const sheet = await storedFileMessage(sim, "预算.xlsx", 48_000);
      await demoMessage(sim, DEMO_UID, sheet.payload);
      await openConversation(app, "u_lin", 1);
      const shown = await appears(
        app,
        "main",
        '[data-testid="file-card"][data-file-name="预算.xlsx"]',
      );
      await sleep(1200);
      if (shown)
        await reveal(app, "main", '[data-testid="file-card"][data-file-name="预算.xlsx"]');
      return shown;
    },
  },
  {
    name: "file-send-dialog-file",
    async show(app) {
      await pasteFile(
        app,
        "会议纪要.docx",
        "application/msword",
        Buffer.alloc(18_000, 1),
      );
      return appears(app, "main", '[data-testid="file-dialog"]');
    },
    hide: cancelFileDialog,
  },
  {
    name: "file-send-dialog-image",
    async show(app) {
      await pasteFile(
        app,
        "截图.png",
        "image/png",
        fs.readFileSync(path.join(root, "web/public/logo.png")),
      );
      const shown = await appears(
        app,
        "main",
        '[data-testid="file-dialog"] img',
      );
      await sleep(500);
      return shown;
    },
    hide: cancelFileDialog,
  },
  {
    name: "pinned-bar",
    async show(app, sim) {
      const pins = [
        await demoMessage(
          sim,
          "u_lin",
          "下周一上午十点评审新版本的设计稿，请大家提前看一下文档并准备好问题，会议室在三楼",
        ),
        await demoMessage(sim, DEMO_UID, "收到，我会准时参加"),
      ];
      for (const m of pins) await pinFromOwnClient(sim, "token-demo", m, "u_lin");
      const shown = await appears(
        app,
        "main",
        '[data-testid="pinned-bar-counter"]',
      );
      await sleep(600);
      return shown;
    },
  },
  {
    name: "pinned-panel",
    async show(app) {
      if (
        !(await click(
          app,
          "main",
          '[data-testid="pinned-bar"] [aria-label="查看所有置顶消息"]',
        ))
      )
        return false;
      return appears(app, "main", '[data-testid="pinned-panel"]');
    },
    hide: (app) =>
      click(
        app,
        "main",
        '[data-testid="pinned-panel"] [aria-label="关闭列表"]',
      ),
  },
  {
    name: "merge-forward-records",
    async show(app, sim) {
      const now = Math.floor(Date.now() / 1000);
      await demoMessage(
        sim,
        "u_lin",
        mergedForward(
          [
            ["u_lin", "林晓"],
            ["u_chen", "陈建国"],
          ],
          [
            ["u_chen", now - 7200, { type: 1, content: "接口文档今天下午发出来" }],
            ["u_chen", now - 7100, { type: 1, content: "测试环境已经部署好了" }],
            [
              "u_lin",
              now - 7000,
              { type: 8, name: "接口文档.pdf", size: 120000, url: "file/preview/chat/x.pdf" },
            ],
          ],
          910001,
        ),
      );
      if (!(await appears(app, "main", '[data-testid="merge-forward-card"]')))
        return false;
      await sleep(600);
      await inPage(
        app,
        "main",
        `const all = document.querySelectorAll('[data-testid="merge-forward-card"]'); all[all.length - 1].click();`,
      );
      const shown = await appears(
        app,
        "main",
        '[data-testid="merge-forward-records"]',
      );
      await sleep(600);
      return shown;
    },
    hide: (app) => pressEscape(app, "main"),
  },
  {
    // the service's join page in its frame (chatsim's stand-in)
    name: "join-org",
    async show(app, sim) {
      await demoMessage(sim, "u_lin", {
        type: 16,
        org_id: "org_1",
        org_name: "星河科技",
        inviter: "u_lin",
        inviter_name: "林晓",
        code: "c0de",
      });
      const card = '[data-testid="conversation-page"] button';
      const opened = await inPage(
        app,
        "main",
        `await new Promise((r) => setTimeout(r, 800));
         const card = [...document.querySelectorAll(arguments[0])]
           .filter((b) => b.textContent.includes("邀请加入 星河科技")).pop();
         if (!card) return false;
         card.scrollIntoView({ block: "center" });
         card.click();
         return true;`,
        card,
      );
      if (!opened) return false;
      const shown = await appears(app, "main", 'iframe[title="加入组织"]');
      await sleep(1200);
      return shown;
    },
    hide: (app) => pressEscape(app, "main"),
  },
];

// Each screen: how to reach it from the signed-in main window, and how to leave it again.
const MAIN_SCREENS = [
  {
    name: "main-chat",
    async show(app) {
      await openConversation(app, "g_product", 2);
      const shown = await appears(
        app,
        "main",
        '[data-testid="conversation-page"]',
      );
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
      if (
        !(await click(
          app,
          "main",
          '[data-testid="conversation-header-avatar"]',
        ))
      )
        return false;
      const shown = await appears(
        app,
        "main",
        '[data-testid="channel-settings-panel"]',
      );
      await sleep(1000);
      return shown;
    },
    hide: (app) =>
      click(app, "main", '[data-testid="conversation-header-avatar"]'),
  },
  {
    name: "conversation-list-menu",
    async show(app) {
      if (!(await rightClick(app, "main", '[data-testid="conversation-row"]')))
        return false;
      return appears(app, "main", '[data-testid="conversation-menu"]');
    },
    hide: (app) => pressEscape(app, "main"),
  },
  {
    name: "settings-drawer",
    async show(app) {
      const shown = await openDrawer(app);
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
    name: "gateway-settings",
    async show(app) {
      if (!(await openDrawer(app))) return false;
      await click(app, "main", '[data-testid="drawer-gateway"]');
      const shown = await appears(app, "main", '[data-testid="gateway-settings"]');
      await sleep(600);
      return shown;
    },
    hide: (app) => pressEscape(app, "main"),
  },
  {
    name: "global-search",
    async show(app) {
      if (!(await click(app, "main", '[data-testid="chat-search"]')))
        return false;
      if (!(await appears(app, "main", '[data-testid="global-search"]')))
        return false;
      if (
        await typeInto(
          app,
          "main",
          '[data-testid="global-search"] input',
          "跑步",
        )
      ) {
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
      for (const [
        i,
        [title, body, channelId, channelType],
      ] of cards.entries()) {
        const [outcome, value] = await invokeFrom(
          app,
          "main",
          "push_notification",
          {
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
          },
        );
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

// The state of the live window's page ("loading", "playing", "error") and its buttons.
function liveView(app) {
  return inPage(
    app,
    "live",
    `return {
       state: document.querySelector('[data-window="live"]')?.dataset.liveState ?? null,
       buttons: [...document.querySelectorAll("button")].map((b) => b.textContent.trim()),
     };`,
  ).catch(() => undefined);
}

async function liveReaches(app, state, button) {
  try {
    await waitFor(
      `the live window ${state}`,
      async () => {
        const view = await liveView(app);
        return (
          view?.state === state && (!button || view.buttons.includes(button))
        );
      },
      20000,
    );
    await sleep(500);
    return true;
  } catch {
    return false;
  }
}

// A server that takes connections and never answers: the live window stays "connecting".
let silentServer;

// The live window: connecting, playing (with the sound button while the web view keeps the
// sound off) and the error after the stream stopped, with "重试".
const LIVE_SCREENS = [
  {
    name: "live-loading",
    label: "live",
    async show(app) {
      silentServer = net.createServer(() => {});
      await new Promise((resolve) =>
        silentServer.listen(0, "127.0.0.1", resolve),
      );
      const url = `http://127.0.0.1:${silentServer.address().port}/live.flv`;
      const query = `url=${encodeURIComponent(url)}&title=${encodeURIComponent("直播")}`;
      await invokeFrom(app, "main", "open_live_window", {
        query,
        title: "直播",
      });
      return liveReaches(app, "loading");
    },
  },
  {
    name: "live-playing",
    label: "live",
    async show(app) {
      silentServer?.close();
      await openConversation(app, "g_product", 2);
      if (!(await appears(app, "main", '[data-testid="toolbar-grouplive"]')))
        return false;
      await click(app, "main", '[data-testid="toolbar-grouplive"]');
      return liveReaches(app, "playing", "点击开启声音");
    },
  },
  {
    name: "live-error",
    label: "live",
    async show(app, sim) {
      await sim.control("POST", "live/a/stop");
      return liveReaches(app, "error", "重试");
    },
    hide: async (app) => {
      await inPage(app, "live", "window.close(); return true;").catch(() => {});
    },
  },
];

// --- the live rooms (test-mode executable) ---

const testid = (id) => `[data-testid="${id}"]`;

// Sends a text from the room chat's input, the way the e2e suite types it.
function roomSend(app, text) {
  return inPage(
    app,
    "main",
    `const el = document.querySelector('[data-testid="room-chat-input"]');
     if (!el) return false;
     Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set.call(el, arguments[0]);
     el.dispatchEvent(new Event("input", { bubbles: true }));
     el.dispatchEvent(new KeyboardEvent("keydown", { key: "Enter", bubbles: true }));
     return true;`,
    text,
  );
}

function clickButton(app, text) {
  return inPage(
    app,
    "main",
    `const el = [...document.querySelectorAll("button")].find((b) => b.textContent.trim() === arguments[0]);
     if (!el) return false;
     el.click();
     return true;`,
    text,
  );
}

// The chat's last bubble of a game action, once it is drawn.
const bubble = (app, action, ms = 20000) =>
  appears(
    app,
    "main",
    `${testid("chat-message")}[data-action="${action}"]`,
    ms,
  );

// Waits for the chat to keep to its bottom after its newest bubbles.
async function chatSettled(app) {
  await waitFor("the chat at its bottom", () =>
    inPage(
      app,
      "main",
      `const s = document.querySelector('[data-testid="room-chat"] [data-virtuoso-scroller]');
       return !!s && s.scrollHeight - s.scrollTop - s.clientHeight <= 2;`,
    ),
  );
  await sleep(400);
  return true;
}

const ROOM_SCREENS = [
  {
    name: "rooms-lobby",
    async show(app) {
      if (!(await click(app, "main", testid("menu-rooms")))) return false;
      return appears(app, "main", testid("room-card"));
    },
  },
  {
    name: "rooms-room",
    async show(app, sim) {
      await click(
        app,
        "main",
        `${testid("room-card")}[data-room="room-1"] button`,
      );
      if (!(await appears(app, "main", testid("room-page")))) return false;
      await waitFor("the road maps", () =>
        inPage(
          app,
          "main",
          `return Number(document.querySelector('[data-testid="road-map"]')?.dataset.rounds) >= 12;`,
        ),
      );
      await sim.control("POST", "rooms/room-1/round", {
        hands: ["H2#SA#D9", "D4#C4"],
      });
      if (
        !(await appears(
          app,
          "main",
          `${testid("countdown")}[data-phase="betting"]`,
        ))
      )
        return false;
      await roomSend(app, "庄 100");
      await bubble(app, "order.placed");
      await roomSend(app, "闲 5");
      await bubble(app, "order.rejected");
      await roomSend(app, "和 20");
      await roomSend(app, "取消");
      await bubble(app, "order.canceled");
      await roomSend(app, "查");
      await bubble(app, "order.checked");
      return chatSettled(app);
    },
  },
  {
    name: "rooms-keyboard",
    async show(app) {
      if (!(await click(app, "main", 'button[title="快捷键盘"]'))) return false;
      return chatSettled(app);
    },
    hide: (app) => click(app, "main", 'button[title="快捷键盘"]'),
  },
  {
    name: "rooms-chat-orders",
    async show(app) {
      return (await bubble(app, "issue.checkout", 30000)) && chatSettled(app);
    },
  },
  {
    name: "rooms-chat-result",
    async show(app) {
      if (!(await appears(app, "main", testid("result-card"), 30000)))
        return false;
      return (await bubble(app, "order.settled")) && chatSettled(app);
    },
  },
  {
    name: "rooms-history",
    async show(app) {
      if (!(await clickButton(app, "记录"))) return false;
      const shown = await appears(app, "main", testid("history-order"));
      await sleep(300);
      return shown;
    },
    hide: (app) => clickButton(app, "×"),
  },
  {
    name: "rooms-limits",
    async show(app) {
      await inPage(
        app,
        "main",
        `[...document.querySelectorAll("button")].find((b) => b.textContent.startsWith("CNY"))?.click(); return true;`,
      );
      return appears(app, "main", testid("limit-modal"));
    },
    hide: (app) =>
      click(app, "main", `${testid("limit-modal")} button[title="关闭"]`),
  },
  {
    name: "rooms-rewards",
    async show(app) {
      if (!(await clickButton(app, "奖励"))) return false;
      const shown = await appears(app, "main", testid("rewards-panel"));
      await sleep(500);
      return shown;
    },
    hide: (app) =>
      click(app, "main", `${testid("rewards-panel")} button[title="关闭"]`),
  },
  {
    name: "rooms-chat-terminated",
    async show(app, sim) {
      await sim.control("POST", "rooms/room-1/terminate", {
        reason: "shuffle",
      });
      return (await bubble(app, "issue.terminated")) && chatSettled(app);
    },
  },
  {
    name: "rooms-muted",
    async show(app, sim) {
      await sim.control("POST", "rooms/room-1/command", {
        cmd: "memberMuted",
        user_id: DEMO_UID,
        reason: "刷屏",
      });
      return appears(app, "main", testid("mute-banner"));
    },
  },
  {
    // back in a room after more came than the catch-up fetches: the newest alone
    name: "rooms-chat-caught-up",
    async show(app, sim) {
      const enter = async () => {
        if (!(await clickButton(app, "大厅"))) return false;
        if (!(await appears(app, "main", testid("rooms-lobby")))) return false;
        await click(
          app,
          "main",
          `${testid("room-card")}[data-room="room-2"] button`,
        );
        return appears(app, "main", testid("room-page"));
      };
      await sim.control("POST", "rooms/room-2/say", {
        uid: "u_lin",
        text: "上次的消息",
        count: 60,
      });
      if (!(await enter())) return false;
      await chatSettled(app);
      await sim.control("POST", "rooms/room-2/say", {
        uid: "u_lin",
        text: "离开后的消息",
        count: 300,
      });
      if (!(await enter())) return false;
      await waitFor("the newest after a long absence", () =>
        inPage(
          app,
          "main",
          `return [...document.querySelectorAll('[data-testid="room-chat"] [data-testid="chat-message"]')].at(-1)?.textContent.includes("离开后的消息 300") ?? false;`,
        ),
      );
      return chatSettled(app);
    },
  },
];

// The rooms' screens against a demo world whose room 1 has a shoe of rounds behind it.
async function roomScreens(dataHome) {
  if (!fs.existsSync(testpageBinary))
    return ["rooms (no test-mode executable: make app-testpage)"];
  const sim = await startChatsim({ args: ["--demo"] });
  let app;
  const skipped = [];
  try {
    await sim.control("POST", "rooms/settings", {
      bettingSeconds: 1,
      stoppingSeconds: 0,
      secondMs: 20,
      drawingMs: 20,
    });
    await sim.control("POST", "rooms/room-1/round", { rounds: 12 });
    await waitFor(
      "a shoe of rounds",
      async () =>
        ((await sim.control("GET", "rooms")).issues["room-1"] ?? []).filter(
          (i) => i.status === "finished",
        ).length >= 12,
      60000,
    );
    await sim.control("POST", "rooms/settings", {
      bettingSeconds: 15,
      stoppingSeconds: 3,
      secondMs: 1000,
      drawingMs: 1500,
    });
    app = await startApp(testpageBinary, {
      extraEnv: { VARNIK_API_BASE: sim.base, XDG_DATA_HOME: dataHome },
    });
    await signInByQr(app, sim, DEMO_UID);
    await sleep(1000);
    await runScreens(app, sim, ROOM_SCREENS, skipped);
  } finally {
    await stopApp(app);
    await sim.stop();
  }
  return skipped;
}

// Shows and shoots each screen in turn; the names of those not reached go into `skipped`.
async function runScreens(app, sim, screens, skipped) {
  for (const screen of screens) {
    const label = screen.label ?? "main";
    let shown = false;
    try {
      shown = await screen.show(app, sim);
    } catch (error) {
      console.warn(`screens: ${screen.name}: ${error.message}`);
    }
    if (!shown) {
      skipped.push(screen.name);
      continue;
    }
    await shoot(app, label, screen.name, { themed: screen.themed ?? true });
    await screen.hide?.(app, sim);
  }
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
    await runScreens(
      app,
      sim,
      [...MAIN_SCREENS, ...WALLET_SCREENS, ...LIVE_SCREENS, ...FILE_SCREENS],
      skipped,
    );
  } finally {
    await stopApp(app);
    await sim.stop();
  }
  return skipped;
}

async function main() {
  if (process.argv.includes("--rooms")) {
    const dataHome = fs.mkdtempSync(path.join(os.tmpdir(), "varnik-screens-"));
    try {
      const skipped = await roomScreens(dataHome);
      for (const file of shots) console.log(path.relative(root, file));
      if (skipped.length) console.log(`not reached: ${skipped.join(", ")}`);
    } finally {
      fs.rmSync(dataHome, { recursive: true, force: true });
    }
    return;
  }
  if (!fs.existsSync(binary))
    throw new Error(`no binary at ${binary} (make app builds it)`);
  const dataHome = fs.mkdtempSync(path.join(os.tmpdir(), "varnik-screens-"));
  try {
    await loginScreens(dataHome);
    const skipped = await mainScreens(dataHome);
    fs.rmSync(dataHome, { recursive: true, force: true });
    fs.mkdirSync(dataHome);
    skipped.push(...(await roomScreens(dataHome)));
    for (const file of shots) console.log(path.relative(root, file));
    if (skipped.length) console.log(`not reached: ${skipped.join(", ")}`);
  } finally {
    fs.rmSync(dataHome, { recursive: true, force: true });
  }
}

await main();
