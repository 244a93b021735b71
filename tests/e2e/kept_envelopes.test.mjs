// Paid red envelopes whose message did not go out, through the real binary against the
// simulated chat and payment services: two envelopes in one group (one paid while its dialog
// was closed on the payment, one on purpose) both kept and each posted once; a post held on
// the link across a reconnection said to be on its way and posted once; a failed card sent
// again from the chat, after which the dialog offers nothing; a failed card sent again after
// the dialog posted its envelope, which goes away without a second card; a kept envelope across a
// sign-out, offered to the same user's next sign-in and never to another user's; a post the
// service took whose answer was lost with the program, not offered after the restart; a
// member's card carrying a kept envelope's id, which leaves it offered; and envelopes paid
// while the page's local storage is full, whose messages still go out.

import assert from "node:assert/strict";
import { after, before, test } from "node:test";

import { startChatsim } from "../../tools/chatsim/testing.mjs";
import { CALL_TIMEOUT_MS, stopApp, waitFor } from "./harness.mjs";
import { openConversation, signInByQr } from "./session.mjs";
import { lastingDataHome, launchApp, signedInApp, stopAll } from "./startup.mjs";
import { balanceOf, cardSends, envelopesPaid, walletPage } from "./wallet_page.mjs";
import { inPage, visibility } from "./windows.mjs";

const PASSWORD = "135790";
let sim;
let app;
let dataHome;
const w = walletPage(() => app);

before(async () => {
  dataHome = lastingDataHome("kept-envelopes");
  sim = await startChatsim();
  app = await signedInApp(sim, { uid: "u_alice", dataHome });
  for (const uid of ["u_alice", "u_bob"]) {
    await sim.control("POST", "payment/password", { uid, password: PASSWORD });
  }
  await sim.control("POST", "payment/balance", { uid: "u_alice", amount: 100 });
});

after(() => stopAll({ app, sim, dataHome }));

async function inGroup() {
  await openConversation(app, "g_team", 2);
  await waitFor("the red-envelope button", () => w.shown("toolbar-redpacket"));
}

/** The kept envelopes' storage keys of a user, as the page's local storage holds them. */
const keptKeys = (uid) =>
  inPage(
    app,
    "main",
    `return Object.keys(localStorage).filter((k) => k.startsWith(arguments[0] + "-unposted-red-envelope:"));`,
    uid,
  );

/** The refusals and acceptances of the user's sends of the envelope's card. */
async function sendsOf(id) {
  const sends = await cardSends(sim, "u_alice", id);
  return {
    refused: sends.filter((s) => s.reason_code !== 1).length,
    stored: new Set(sends.filter((s) => s.reason_code === 1).map((s) => s.message_id)).size,
  };
}

test("two envelopes paid in one group are both kept, offered before a new payment, and each posted once", async () => {
  await inGroup();
  const paidBefore = (await envelopesPaid(sim)).length;
  // the payment answers late (long enough for the dialog to be closed and opened again on a
  // busy machine), and the service refuses the messages of both envelopes
  await sim.control("POST", "faults/route_delay", { path: "payment/red-envelope/send", ms: 12000 });
  await sim.control("POST", "faults/sendack_reason", { uid: "u_alice", count: 2 });
  assert.equal(await w.openSendDialog(), "form");
  await w.fillEnvelope({ count: "1", amount: "2.00", password: PASSWORD });
  await w.page(`testid("redpacket-submit").click();`);
  // ✕ while the payment is out asks, as with an envelope kept
  await w.pressClose();
  const question = await waitFor("the question", () => w.text("redpacket-close-question"));
  assert.match(question, /红包还未发出[\s\S]*红包正在支付/);
  await w.painted("redpacket-close-while-paying");
  await w.page(`testid("redpacket-close-anyway").click();`);
  await waitFor("the dialog closed", async () => !(await w.shown("redpacket-send")));

  // opened again at once: nothing is kept yet, so the form; meanwhile the first is paid
  assert.equal(await w.openSendDialog(), "form");
  await w.fillEnvelope({ count: "1", amount: "3.00", password: PASSWORD });
  const first = await waitFor(
    "the first envelope paid",
    async () => (await envelopesPaid(sim))[paidBefore]?.id,
    CALL_TIMEOUT_MS + 12000,
  );
  await waitFor("its message refused", async () => (await sendsOf(first)).refused === 1);
  await sim.control("POST", "faults/route_delay", { path: "payment/red-envelope/send", ms: 0 });
  // the press reads the kept envelopes again: the first is offered, nothing more is paid
  await w.page(`testid("redpacket-submit").click();`);
  await waitFor("the offer of the first", async () => (await w.keptShown()).join() === first);
  assert.equal((await envelopesPaid(sim)).length, paidBefore + 1);
  assert.equal(await balanceOf(sim, "u_alice"), 98);

  // a new one on purpose: paid, its message refused too; both are offered
  await w.page(`testid("redpacket-new").click();`);
  await waitFor("the form again", () => w.shown("redpacket-amount"));
  assert.equal(await w.page(`return testid("redpacket-amount").value;`), "3.00");
  await w.page(`testid("redpacket-submit").click();`);
  const second = await waitFor("the second envelope paid", async () => (await envelopesPaid(sim))[paidBefore + 1]?.id);
  await waitFor("both offered", async () => (await w.keptShown()).join() === `${first},${second}`);
  const offer = await w.text("redpacket-unposted");
  assert.match(offer, /有 2 个红包已支付，消息还未发出[\s\S]*¥2\.00[\s\S]*¥3\.00/);
  assert.equal(await balanceOf(sim, "u_alice"), 95);
  await w.painted("redpacket-two-kept");

  // each posted once, nothing paid again
  await w.page(`q('[data-testid="redpacket-kept"][data-envelope="' + arguments[0] + '"] [data-testid="redpacket-post"]').click();`, first);
  await waitFor("the first posted", async () => (await w.keptShown()).join() === second);
  await w.page(`testid("redpacket-post").click();`);
  await waitFor("the dialog closed", async () => !(await w.shown("redpacket-send")));
  await waitFor("both cards", async () => {
    const shown = await w.cards();
    return shown.includes(first) && shown.includes(second);
  });
  for (const id of [first, second]) assert.deepEqual(await sendsOf(id), { refused: 1, stored: 1 });
  assert.equal((await envelopesPaid(sim)).length, paidBefore + 2);
  assert.equal(await balanceOf(sim, "u_alice"), 95);
  assert.deepEqual(await keptKeys("u_alice"), []);
  assert.equal(await w.openSendDialog(), "form");
  await w.closeSendDialog();
});

test("a post held on the link is said to be on its way, allows no second, and is posted once across a reconnection", async () => {
  await inGroup();
  const paidBefore = (await envelopesPaid(sim)).length;
  // the service takes the message, and its answer stays on the way
  await sim.control("POST", "faults/delay_sendack", { uid: "u_alice", ms: 600000 });
  assert.equal(await w.openSendDialog(), "form");
  await w.fillEnvelope({ count: "1", amount: "1.00", password: PASSWORD });
  await w.page(`testid("redpacket-submit").click();`);
  const id = await waitFor("the envelope paid", async () => (await envelopesPaid(sim))[paidBefore]?.id);
  await waitFor("its message taken", async () => (await sendsOf(id)).stored === 1);
  await w.closeSendDialog();

  // the next opening says it is on its way and offers no 发出红包
  assert.equal(await w.openSendDialog(), "offer");
  assert.equal(await w.shown("redpacket-post"), false, "no second post of it");
  assert.match(await w.text("redpacket-unposted"), /¥1\.00[\s\S]*消息正在发出/);
  await w.painted("redpacket-post-on-its-way");

  // the link drops and comes back: the send goes out again, the service knows it, and answers
  await sim.control("POST", "faults/delay_sendack", { uid: "u_alice", off: true });
  await sim.control("POST", "links/close", { uid: "u_alice" });
  await waitFor("the form once the send is answered", () => w.shown("redpacket-amount"), 60000);
  const sends = await cardSends(sim, "u_alice", id);
  assert.ok(sends.length >= 2, "the send went out again after the reconnection");
  assert.equal(new Set(sends.map((s) => s.client_msg_no)).size, 1, "one message, sent twice");
  assert.equal((await sendsOf(id)).stored, 1);
  await w.closeSendDialog();
  await waitFor("one card of it", async () => (await w.cards()).filter((c) => c === id).length === 1);
  assert.deepEqual(await keptKeys("u_alice"), []);
});

test("a failed card sent again from the chat leaves the dialog nothing to offer", async () => {
  await inGroup();
  const paidBefore = (await envelopesPaid(sim)).length;
  await sim.control("POST", "faults/sendack_reason", { uid: "u_alice", count: 1 });
  assert.equal(await w.openSendDialog(), "form");
  await w.fillEnvelope({ count: "1", amount: "1.50", password: PASSWORD });
  await w.page(`testid("redpacket-submit").click();`);
  await waitFor("the offer", () => w.shown("redpacket-unposted"));
  const id = (await envelopesPaid(sim))[paidBefore].id;
  await w.closeSendDialog();

  // the card shows its failure; sending it again from there
  await waitFor("the failed card", () =>
    w.page(
      `const card = q('[data-testid="redpacket-card"][data-redpacket="' + arguments[0] + '"]');
       return !!card?.parentElement?.parentElement?.querySelector('[aria-label="发送失败"]');`,
      id,
    ),
  );
  await w.page(
    `q('[data-testid="redpacket-card"][data-redpacket="' + arguments[0] + '"]')
       .parentElement.parentElement.querySelector('[aria-label="发送失败"]').click();`,
    id,
  );
  await waitFor("the question to send again", async () => (await w.text("vn-alert"))?.includes("是否重新发送？"));
  assert.ok(await w.clickText("确定"));
  await waitFor("the resend taken", async () => (await sendsOf(id)).stored === 1);
  await waitFor("the envelope no longer kept", async () => (await keptKeys("u_alice")).length === 0);
  assert.equal(await w.openSendDialog(), "form", "no offer: the form for a new envelope");
  await w.closeSendDialog();
  assert.equal((await envelopesPaid(sim)).length, paidBefore + 1);
});

/** Presses the failure icon of the envelope's failed card and confirms sending it again. */
async function resendFailedCard(id) {
  const icon = `q('[data-testid="redpacket-card"][data-redpacket="' + arguments[0] + '"]')
       ?.parentElement?.parentElement?.querySelector('[aria-label="发送失败"]')`;
  await waitFor("the failed card", () => w.page(`return !!${icon};`, id));
  await w.page(`${icon}.click();`, id);
  await waitFor("the question to send again", async () => (await w.text("vn-alert"))?.includes("是否重新发送？"));
  assert.ok(await w.clickText("确定"));
}

test("a failed card sent again after the dialog posted its envelope goes away and sends no second card", async () => {
  await inGroup();
  const paidBefore = (await envelopesPaid(sim)).length;
  await sim.control("POST", "faults/sendack_reason", { uid: "u_alice", count: 1 });
  assert.equal(await w.openSendDialog(), "form");
  await w.fillEnvelope({ count: "1", amount: "1.20", password: PASSWORD });
  await w.page(`testid("redpacket-submit").click();`);
  await waitFor("the offer", () => w.shown("redpacket-post"));
  const id = (await envelopesPaid(sim))[paidBefore].id;
  // posted from the dialog: a card of its own, the failed one still in the chat
  await w.page(`testid("redpacket-post").click();`);
  await waitFor("the dialog closed", async () => !(await w.shown("redpacket-send")));
  await waitFor("the post taken", async () => (await sendsOf(id)).stored === 1);
  await waitFor("two cards shown", async () => (await w.cards()).filter((c) => c === id).length === 2);

  await resendFailedCard(id);
  await waitFor("the failed card gone", async () => (await w.cards()).filter((c) => c === id).length === 1);
  await waitFor("the reason said", () =>
    w.page(`return document.body.innerText.includes("这个红包已经发到本会话，不再重复发送");`),
  );
  assert.deepEqual(await sendsOf(id), { refused: 1, stored: 1 });
  assert.deepEqual(await keptKeys("u_alice"), []);
  assert.equal((await envelopesPaid(sim)).length, paidBefore + 1);
});

test("a member's card carrying a kept envelope's id leaves it offered, and the user's post is its one card", async () => {
  await inGroup();
  const paidBefore = (await envelopesPaid(sim)).length;
  await sim.control("POST", "faults/sendack_reason", { uid: "u_alice", count: 1 });
  assert.equal(await w.openSendDialog(), "form");
  await w.fillEnvelope({ count: "1", amount: "1.10", password: PASSWORD });
  await w.page(`testid("redpacket-submit").click();`);
  await waitFor("the offer", () => w.shown("redpacket-unposted"));
  const id = (await envelopesPaid(sim))[paidBefore].id;
  await w.closeSendDialog();

  // Bob echoes the envelope's id in a card of his own: Alice's failed card and his are shown
  await sim.control("POST", "messages", {
    from_uid: "u_bob",
    channel_id: "g_team",
    channel_type: 2,
    payload: { type: 9, redpacket_no: id, blessing: "回声" },
  });
  await waitFor("both cards", async () => (await w.cards()).filter((c) => c === id).length === 2);
  assert.equal((await keptKeys("u_alice")).length, 1, "still kept: Bob's card is no post of Alice's");
  assert.equal(await w.openSendDialog(), "offer");
  assert.deepEqual(await w.keptShown(), [id]);
  await w.page(`testid("redpacket-post").click();`);
  await waitFor("the dialog closed", async () => !(await w.shown("redpacket-send")));
  assert.deepEqual(await sendsOf(id), { refused: 1, stored: 1 });
  assert.deepEqual(await keptKeys("u_alice"), []);
});

/** Fills the page's local storage to its quota; gives the filler keys written. */
const fillStorage = () =>
  inPage(
    app,
    "main",
    `let n = 0;
     for (let size = 1 << 20; size >= 8; size >>= 1) {
       const filler = "x".repeat(size);
       for (;;) {
         try { localStorage.setItem("e2e-filler-" + n, filler); n++; } catch { break; }
       }
     }
     return n;`,
  );
const emptyFiller = (n) =>
  inPage(app, "main", `for (let i = 0; i < arguments[0]; i++) localStorage.removeItem("e2e-filler-" + i);`, n);

test("with the local storage full, a paid envelope's message still goes out, and one refused is offered and posted once", async () => {
  await inGroup();
  const paidBefore = (await envelopesPaid(sim)).length;
  const fillers = await fillStorage();
  assert.ok(fillers > 0);
  try {
    assert.equal(await w.openSendDialog(), "form");
    await w.fillEnvelope({ count: "1", amount: "0.70", password: PASSWORD });
    await w.page(`testid("redpacket-submit").click();`);
    await waitFor("the dialog closed", async () => !(await w.shown("redpacket-send")));
    const first = (await envelopesPaid(sim))[paidBefore].id;
    await waitFor("its card", async () => (await w.cards()).includes(first));
    assert.deepEqual(await sendsOf(first), { refused: 0, stored: 1 });

    // refused: offered from what the page holds, posted without a second payment
    await sim.control("POST", "faults/sendack_reason", { uid: "u_alice", count: 1 });
    assert.equal(await w.openSendDialog(), "form");
    await w.fillEnvelope({ count: "1", amount: "0.80", password: PASSWORD });
    await w.page(`testid("redpacket-submit").click();`);
    await waitFor("the offer", () => w.shown("redpacket-unposted"));
    const second = (await envelopesPaid(sim))[paidBefore + 1].id;
    assert.deepEqual(await w.keptShown(), [second]);
    await w.page(`testid("redpacket-post").click();`);
    await waitFor("the dialog closed", async () => !(await w.shown("redpacket-send")));
    assert.deepEqual(await sendsOf(second), { refused: 1, stored: 1 });
    assert.equal((await envelopesPaid(sim)).length, paidBefore + 2);
    assert.equal(await w.openSendDialog(), "form");
    await w.closeSendDialog();
  } finally {
    await emptyFiller(fillers);
  }
  assert.deepEqual(await keptKeys("u_alice"), []);
});

async function signOut() {
  await w.page(`testid("menu-avatar").click();`);
  await waitFor("the drawer", () => w.shown("logout"));
  await w.page(`testid("logout").click();`);
  await waitFor("the main window hidden", async () => (await visibility(app, "main")) === "hidden");
}

test("a kept envelope survives a sign-out: the same user's next sign-in offers it, another user's never", async () => {
  await inGroup();
  const paidBefore = (await envelopesPaid(sim)).length;
  await sim.control("POST", "faults/sendack_reason", { uid: "u_alice", count: 1 });
  assert.equal(await w.openSendDialog(), "form");
  await w.fillEnvelope({ count: "1", amount: "2.50", password: PASSWORD });
  await w.page(`testid("redpacket-submit").click();`);
  await waitFor("the offer", () => w.shown("redpacket-unposted"));
  const id = (await envelopesPaid(sim))[paidBefore].id;
  await w.closeSendDialog();
  const balance = await balanceOf(sim, "u_alice");

  await signOut();
  await signInByQr(app, sim, "u_bob");
  await inGroup();
  assert.equal(await w.openSendDialog(), "form", "Bob is offered none of Alice's envelopes");
  await w.closeSendDialog();
  assert.equal((await keptKeys("u_alice")).length, 1, "Alice's envelope is still kept");

  await signOut();
  await signInByQr(app, sim, "u_alice");
  await inGroup();
  assert.equal(await w.openSendDialog(), "offer");
  assert.match(await w.text("redpacket-unposted"), /¥2\.50/);
  assert.deepEqual(await w.keptShown(), [id]);
  await w.page(`testid("redpacket-post").click();`);
  await waitFor("the dialog closed", async () => !(await w.shown("redpacket-send")));
  await waitFor("the card", async () => (await w.cards()).includes(id));
  assert.equal(await balanceOf(sim, "u_alice"), balance, "posted without paying again");
  assert.deepEqual(await keptKeys("u_alice"), []);
});

test("a post the service took whose answer was lost with the program is not offered after a restart", async () => {
  await inGroup();
  const paidBefore = (await envelopesPaid(sim)).length;
  await sim.control("POST", "faults/delay_sendack", { uid: "u_alice", ms: 600000 });
  assert.equal(await w.openSendDialog(), "form");
  await w.fillEnvelope({ count: "1", amount: "1.20", password: PASSWORD });
  await w.page(`testid("redpacket-submit").click();`);
  const id = await waitFor("the envelope paid", async () => (await envelopesPaid(sim))[paidBefore]?.id);
  await waitFor("its message taken", async () => (await sendsOf(id)).stored === 1);
  assert.equal((await keptKeys("u_alice")).length, 1, "kept while its answer is out");

  // the program ends before the answer comes; the next run finds the card in the conversation
  // (opened at its unread mention, from the service's page)
  await stopApp(app);
  await sim.control("POST", "faults/delay_sendack", { uid: "u_alice", off: true });
  app = await launchApp(sim, { dataHome });
  await signInByQr(app, sim);
  await inGroup();
  assert.equal(await w.openSendDialog(), "form", "not offered: it is in the conversation");
  await w.closeSendDialog();
  assert.deepEqual(await keptKeys("u_alice"), []);
  assert.equal((await sendsOf(id)).stored, 1);
});

test("a post whose answer was lost is not offered after a restart with more messages after it than a page holds", async () => {
  await inGroup();
  const paidBefore = (await envelopesPaid(sim)).length;
  await sim.control("POST", "faults/delay_sendack", { uid: "u_alice", ms: 600000 });
  assert.equal(await w.openSendDialog(), "form");
  await w.fillEnvelope({ count: "1", amount: "1.30", password: PASSWORD });
  await w.page(`testid("redpacket-submit").click();`);
  const id = await waitFor("the envelope paid", async () => (await envelopesPaid(sim))[paidBefore]?.id);
  await waitFor("its message taken", async () => (await sendsOf(id)).stored === 1);
  await stopApp(app);
  await sim.control("POST", "faults/delay_sendack", { uid: "u_alice", off: true });
  // the group talks on while the program is down: the card is far below the newest page
  const items = Array.from({ length: 250 }, (_, i) => ({ text: `后来的消息 ${i + 1}` }));
  await sim.control("POST", "deliver", { from_uid: "u_bob", channel_id: "g_team", channel_type: 2, items });
  app = await launchApp(sim, { dataHome });
  await signInByQr(app, sim);
  await inGroup();
  assert.equal(await w.openSendDialog(), "form", "not offered: its card is in the conversation");
  await w.closeSendDialog();
  assert.deepEqual(await keptKeys("u_alice"), []);
  assert.equal((await sendsOf(id)).stored, 1);
});
