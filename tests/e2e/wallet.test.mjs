// The wallet and red envelopes through the real binary against the simulated payment API: the
// wallet opened from the settings drawer without and with a payment password, balances, trades
// paged, a transfer that moves money on both sides, a refused withdrawal in its translated text;
// in a group a normal envelope of 2 × 3.00 that costs 6.00, claimed by another user and by the
// sender until it runs out, one that expires, an insufficient balance that keeps the form, and a
// paid envelope whose message the service refuses: kept past the dialog, a conversation switch
// and a restart, then posted without a second payment. Screenshots of each screen, light and
// dark. One sign-in for the file (the restart finds it again on the same data folder).

import assert from "node:assert/strict";
import { after, before, test } from "node:test";

import { startChatsim } from "../../tools/chatsim/testing.mjs";
import { stopApp, waitFor } from "./harness.mjs";
import { openConversation, signInByQr } from "./session.mjs";
import { lastingDataHome, launchApp, signedInApp, stopAll } from "./startup.mjs";
import { balanceOf, walletPage } from "./wallet_page.mjs";

const PASSWORD = "246810";
let sim;
let app;
let dataHome;

before(async () => {
  dataHome = lastingDataHome("wallet");
  sim = await startChatsim();
  app = await signedInApp(sim, { uid: "u_alice", dataHome });
});

after(() => stopAll({ app, sim, dataHome }));

const { page, text, clickText, painted } = walletPage(() => app);
const balance = (uid) => balanceOf(sim, uid);

async function pay(uid, method, path, body) {
  const r = await fetch(`${sim.base}payment/${path}`, {
    method,
    headers: { "content-type": "application/json", token: `token-${uid.slice(2)}` },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  return r.json();
}

async function openWallet() {
  await page(`testid("menu-avatar").click();`);
  await waitFor("the drawer", () => page(`return testid("settings-drawer")?.dataset.open === "1";`));
  await page(`testid("drawer-wallet").click();`);
  await waitFor("the wallet's check", () =>
    page(`const g = testid("wallet-gate")?.dataset.gate; return g && g !== "checking" ? g : null;`),
  );
}

async function closeWallet() {
  await page(`q('[data-testid="wallet-modal"] [aria-label="关闭"]').click();`);
  await waitFor("the wallet closed", async () => !(await page(`return !!testid("wallet-modal");`)));
}

async function dismissAlert() {
  const said = await waitFor("the alert", () => text("wallet-alert-text"));
  await clickText("确定");
  await waitFor("the alert closed", async () => !(await page(`return !!testid("wallet-alert");`)));
  return said;
}

test("without a payment password the wallet says where to set one", async () => {
  await openWallet();
  const shown = await text("wallet-modal");
  for (const line of ["钱包", "未设置支付密码", "为保障资产安全，请先在手机 APP 中设置支付密码", "打开手机 APP → 我的 → 钱包设置"]) {
    assert.ok(shown.includes(line), `the wallet shows ${line}`);
  }
  await painted("wallet-no-password");
  assert.ok(await clickText("我知道了"));
  await waitFor("the wallet closed", async () => !(await page(`return !!testid("wallet-modal");`)));
});

test("with a password: balances, trades paged, top-up channels", async () => {
  await sim.control("POST", "payment/password", { uid: "u_alice", password: PASSWORD });
  await sim.control("POST", "payment/trades", { uid: "u_alice", count: 45 });
  await openWallet();
  assert.equal(await page(`return testid("wallet-gate").dataset.gate;`), "ready");
  const cards = await waitFor("the wallet cards", () =>
    page(`const c = [...document.querySelectorAll('[data-testid="wallet-card"]')].map((e) => e.innerText);
          return c.length === 2 ? c : null;`),
  );
  assert.match(cards[0], /人民币[\s\S]*CNY[\s\S]*可用余额[\s\S]*¥1,000\.00[\s\S]*累计充值[\s\S]*¥0\.00/);
  assert.match(cards[1], /泰达币[\s\S]*USDT[\s\S]*₮20\.00/);
  await painted("wallet-overview");

  // a first page that fails says so, and 重试 asks again
  await sim.control("POST", "faults/route_fail", { path: "payment/trade/search", status: 500 });
  await page(`testid("wallet-tab-明细").click();`);
  assert.equal(await waitFor("the failure", () => text("trade-failure")), "Wallet API error: 500");
  await painted("wallet-trades-failed");
  assert.ok(await clickText("重试"));
  await waitFor("the first page", () =>
    page(`return document.querySelectorAll('[data-testid="trade-row"]').length === 20;`),
  );
  assert.equal(await text("trade-pager"), "1 / 3");
  const first = await page(`return testid("trade-row").innerText;`);
  assert.match(first, /系统调整[\s\S]*1\.44/);
  await painted("wallet-trades");
  for (const label of ["2 / 3", "3 / 3"]) {
    await page(`q('[aria-label="下一页"]').click();`);
    await waitFor(`page ${label}`, async () => (await text("trade-pager")) === label);
  }
  // the pager moves at the click; the last page's five rows follow with their answer
  await waitFor("the last page's rows", () =>
    page(`return document.querySelectorAll('[data-testid="trade-row"]').length === 5;`),
  );
  assert.equal(await page(`return q('[aria-label="下一页"]').disabled;`), true);

  await page(`testid("wallet-tab-充值").click();`);
  await waitFor("the top-up channels", () =>
    page(`return document.querySelectorAll('[data-testid="wallet-channel"]').length === 2;`),
  );
  const recharge = await text("wallet-panel");
  for (const line of ["充值渠道", "¥ 支付宝", "¥1 ~ ¥50000", "¥ 银行卡", "金额", "确认充值"]) {
    assert.ok(recharge.includes(line), `the top-up tab shows ${line}`);
  }
  await page(`fill("recharge-amount", "100")`);
  await page(`testid("recharge-submit").click();`);
  assert.match(await waitFor("the top-up's answer", () => text("recharge-answer")), /充值请求已提交[\s\S]*¥100\.00/);
  await painted("wallet-recharge");
  await closeWallet();
});

test("a transfer moves money on both sides; a refused withdrawal shows its translated text", async () => {
  const alice = await balance("u_alice");
  const bob = await balance("u_bob");
  await openWallet();
  await page(`testid("wallet-tab-转账").click();`);
  await waitFor("the transfer form", () => page(`return !!testid("transfer-to");`));
  // an amount of more than two decimals sends nothing and says why under the field (the
  // balances below count the one transfer that goes out)
  await page(
    `fill("transfer-to", "u_bob"); fill("transfer-amount", "12.345");
     fill("transfer-password", arguments[0]);`,
    PASSWORD,
  );
  assert.equal(await text("field-problem"), "金额最多两位小数");
  await painted("wallet-transfer-hint");
  await page(`testid("transfer-submit").click();`);
  await page(
    `fill("transfer-to", "u_bob"); fill("transfer-amount", "12.5");
     fill("transfer-remark", "午饭"); fill("transfer-password", arguments[0]);`,
    PASSWORD,
  );
  await painted("wallet-transfer");
  await page(`testid("transfer-submit").click();`);
  assert.equal(await dismissAlert(), "转账成功");
  assert.equal(await balance("u_alice"), alice - 12.5);
  assert.equal(await balance("u_bob"), bob + 12.5);
  assert.equal(await page(`return testid("transfer-password").value;`), "", "the password is cleared");

  await page(`testid("wallet-tab-提现").click();`);
  await waitFor("the withdrawal form", () => page(`return !!testid("withdraw-amount");`));
  await page(`fill("withdraw-amount", "5"); fill("withdraw-password", arguments[0]);`, PASSWORD);
  assert.match(await text("wallet-panel"), /手续费 ¥0\.05 \(1\.00%\)/);
  await painted("wallet-withdraw");
  await page(`testid("withdraw-submit").click();`);
  await waitFor("the refusal", () => text("wallet-alert"));
  await painted("wallet-withdraw-refused");
  assert.equal(await dismissAlert(), "金额须在 ¥10.00 ~ ¥5000.00 之间");
  // more than the balance: the service's English figures come back in Chinese
  const available = await balance("u_alice");
  await page(`fill("withdraw-amount", "5000"); fill("withdraw-password", arguments[0]);`, PASSWORD);
  await page(`testid("withdraw-submit").click();`);
  assert.equal(await dismissAlert(), `CNY 余额不足，需要 5050，当前可用 ${available}`);
  assert.equal(await balance("u_alice"), available);
  await closeWallet();
  assert.ok(!app.log().includes(PASSWORD), "the payment password is never logged");
  assert.ok(!sim.stderr().includes(PASSWORD), "the service never logs the payment password");
});

async function sendEnvelope({ count, amount, type = "Normal" }) {
  await page(`testid("toolbar-redpacket").click();`);
  await waitFor("the send dialog's wallets", () => page(`return !!testid("redpacket-amount");`));
  await page(`testid("redpacket-type-" + arguments[0]).click();`, type);
  await page(
    `fill("redpacket-count", arguments[0]); fill("redpacket-amount", arguments[1]);
     fill("redpacket-password", arguments[2]);`,
    count,
    amount,
    PASSWORD,
  );
}

async function lastCard() {
  return page(`const cards = document.querySelectorAll('[data-testid="redpacket-card"]');
               return cards.length ? cards[cards.length - 1].dataset.redpacket : null;`);
}

async function openDetail(id) {
  await page(`q('[data-testid="redpacket-card"][data-redpacket="' + arguments[0] + '"]').click();`, id);
  await waitFor("the envelope loaded", () => text("redpacket-footer"));
}

async function closeDetail() {
  await clickText("关闭");
  await waitFor("the detail closed", async () => !(await page(`return !!testid("redpacket-detail");`)));
}

test("in a group: a normal envelope of 2 × 3.00 costs 6.00, is claimed and runs out", async () => {
  await openConversation(app, "g_team", 2);
  await waitFor("the red-envelope button", () => page(`return !!testid("toolbar-redpacket");`));
  const before = await balance("u_alice");
  await sendEnvelope({ count: "2", amount: "3.00" });
  assert.equal(await text("redpacket-total"), "¥6.00");
  const form = await text("redpacket-send");
  for (const line of ["发红包", "群红包", "红包类型", "普通红包", "拼手气红包", "红包个数", "单个金额", "祝福语", "支付密码"]) {
    assert.ok(form.includes(line), `the send dialog shows ${line}`);
  }
  await painted("redpacket-send-group");
  const cardsBefore = await page(`return document.querySelectorAll('[data-testid="redpacket-card"]').length;`);
  await page(`testid("redpacket-submit").click();`);
  await waitFor("the dialog closed", async () => !(await page(`return !!testid("redpacket-send");`)));
  assert.equal(await balance("u_alice"), before - 6);
  await waitFor("the envelope's card", () =>
    page(`return document.querySelectorAll('[data-testid="redpacket-card"]').length > arguments[0];`, cardsBefore),
  );
  const id = await lastCard();
  const card = await page(`return q('[data-testid="redpacket-card"][data-redpacket="' + arguments[0] + '"]').innerText;`, id);
  assert.match(card, /恭喜发财，大吉大利[\s\S]*VARNIK 红包/);
  await painted("redpacket-card");

  // Bob claims a share through the service; Alice's dialog shows it and she claims the other.
  const bobBefore = await balance("u_bob");
  assert.equal((await pay("u_bob", "PUT", "red-envelope-claim/claiming", { id })).result.amount, 3);
  assert.equal(await balance("u_bob"), bobBefore + 3);
  await openDetail(id);
  assert.equal(await text("redpacket-chip"), "已领 1/2 个");
  const detail = await text("redpacket-detail");
  assert.match(detail, /你发出的红包[\s\S]*已领取 1\/2 个[\s\S]*u_bob[\s\S]*3\.00 元[\s\S]*共 2 个，总计 6\.00 元/);
  assert.ok(await page(`return !!testid("redpacket-open");`), "the sender may claim too");
  await painted("redpacket-detail-mine");
  await page(`testid("redpacket-open").click();`);
  assert.match(await waitFor("the claimed amount", () => text("redpacket-claimed")), /^3\.00\s*元$/);
  await painted("redpacket-detail-claimed");
  await closeDetail();
  await openDetail(id);
  assert.equal(await text("redpacket-chip"), "已领完");
  assert.equal(await page(`return !!testid("redpacket-open");`), false);
  await painted("redpacket-detail-finished");
  await closeDetail();
});

test("an envelope that expires shows 已过期; an insufficient balance keeps the form", async () => {
  await sendEnvelope({ count: "3", amount: "1", type: "Random" });
  assert.equal(await text("redpacket-total"), "¥1.00");
  await page(`testid("redpacket-submit").click();`);
  await waitFor("the dialog closed", async () => !(await page(`return !!testid("redpacket-send");`)));
  const id = await waitFor("the new card", async () => {
    const last = (await sim.control("GET", "payment")).red_envelopes.at(-1)?.id;
    return (await lastCard()) === last ? last : null;
  });
  await openDetail(id);
  assert.equal(await text("redpacket-chip"), "已领 0/3 个");
  await painted("redpacket-detail-open");
  await closeDetail();
  await sim.control("POST", "payment/red-envelopes/latest/expire");
  await openDetail(id);
  assert.equal(await text("redpacket-chip"), "已过期");
  assert.equal(await page(`return !!testid("redpacket-open");`), false);
  await painted("redpacket-detail-expired");
  await closeDetail();

  await sim.control("POST", "payment/balance", { uid: "u_alice", amount: 1 });
  await sendEnvelope({ count: "2", amount: "3.00" });
  await page(`testid("redpacket-submit").click();`);
  assert.equal(
    await waitFor("the refusal", () => text("redpacket-send-error")),
    "CNY 余额不足，需要 6，当前可用 1",
  );
  assert.equal(await page(`return testid("redpacket-amount").value;`), "3.00", "the form keeps its values");
  await painted("redpacket-send-insufficient");
  await page(`q('[data-testid="redpacket-send"] [aria-label="关闭"]').click();`);
  assert.equal(await balance("u_alice"), 1);
});

test("a paid envelope whose message is refused is kept past the dialog, a switch and a restart, and posted once", async () => {
  await sim.control("POST", "payment/balance", { uid: "u_alice", amount: 100 });
  await openConversation(app, "g_team", 2);
  await waitFor("the red-envelope button", () => page(`return !!testid("toolbar-redpacket");`));
  const paidBefore = (await sim.control("GET", "payment")).red_envelopes.length;
  // the service refuses the next message the user sends: the envelope's
  await sim.control("POST", "faults/sendack_reason", { uid: "u_alice", count: 1 });
  await sendEnvelope({ count: "2", amount: "2.50" });
  await page(`testid("redpacket-submit").click();`);
  const offer = await waitFor("the offer to post it", () => text("redpacket-unposted"));
  assert.match(offer, /有一个红包已支付，消息还未发出[\s\S]*¥5\.00[\s\S]*恭喜发财，大吉大利/);
  assert.equal(await text("redpacket-send-error"), "消息没有发出，请再发一次");
  assert.equal(await balance("u_alice"), 95);
  await painted("redpacket-unposted");
  await page(`q('[data-testid="redpacket-send"] [aria-label="关闭"]').click();`);
  const question = await waitFor("the question before closing", () => text("redpacket-close-question"));
  assert.match(question, /红包还未发出[\s\S]*金额会在红包过期后退回钱包/);
  await painted("redpacket-close-question");
  await page(`testid("redpacket-close-anyway").click();`);
  await waitFor("the dialog closed", async () => !(await page(`return !!testid("redpacket-send");`)));

  // another conversation and back: the screen is mounted again; the offer stands
  await openConversation(app, "u_bob", 1);
  await waitFor("the person chat", async () => !(await page(`return !!testid("toolbar-redpacket");`)));
  await openConversation(app, "g_team", 2);
  await waitFor("the red-envelope button again", () => page(`return !!testid("toolbar-redpacket");`));
  await page(`testid("toolbar-redpacket").click();`);
  await waitFor("the offer after the switch", () => text("redpacket-unposted"));
  await page(`q('[data-testid="redpacket-send"] [aria-label="关闭"]').click();`);
  await page(`testid("redpacket-close-anyway").click();`);

  // and after a restart on the same data folder
  await stopApp(app);
  app = await launchApp(sim, { dataHome });
  await signInByQr(app, sim);
  await openConversation(app, "g_team", 2);
  await waitFor("the red-envelope button after the restart", () =>
    page(`return !!testid("toolbar-redpacket");`),
  );
  await page(`testid("toolbar-redpacket").click();`);
  assert.match(await waitFor("the offer after the restart", () => text("redpacket-unposted")), /¥5\.00/);
  assert.equal(await page(`return !!testid("redpacket-amount");`), false, "no form: nothing to pay");
  await page(`testid("redpacket-post").click();`);
  await waitFor("the dialog closed", async () => !(await page(`return !!testid("redpacket-send");`)));
  const envelopes = (await sim.control("GET", "payment")).red_envelopes;
  assert.equal(envelopes.length, paidBefore + 1, "one envelope paid");
  const id = envelopes.at(-1).id;
  await waitFor("the envelope's card", async () => (await lastCard()) === id);
  assert.equal(await balance("u_alice"), 95);
  // posted: the next opening is the form, and closing it asks nothing
  await page(`testid("toolbar-redpacket").click();`);
  await waitFor("the form", () => page(`return !!testid("redpacket-amount");`));
  await page(`q('[data-testid="redpacket-send"] [aria-label="关闭"]').click();`);
  await waitFor("the dialog closed", async () => !(await page(`return !!testid("redpacket-send");`)));
});

test("a person chat has no red-envelope button", async () => {
  await openConversation(app, "u_bob", 1);
  await waitFor("the person chat's toolbar", () => page(`return !!q('[data-testid="message-input"]');`));
  assert.equal(await page(`return !!testid("toolbar-redpacket");`), false);
});
