// The payment API of a running simulator: its envelope, wallets and trades, transfers, top-ups
// and withdrawals with their refusals, and red envelopes from sending to expiry.

import { afterAll, beforeAll, beforeEach, describe, expect, it } from "vitest";
import { nextShare } from "../src/payment/split.ts";
import { startChatsim, type RunningChatsim } from "../testing.mjs";

let sim: RunningChatsim;

beforeAll(async () => {
  sim = await startChatsim();
});
afterAll(async () => {
  await sim.stop();
});
beforeEach(async () => {
  await sim.control("POST", "reset");
});

const tokens: Record<string, string> = {
  u_alice: "token-alice",
  u_bob: "token-bob",
  u_carol: "token-carol",
  u_dave: "token-dave",
};

async function pay(uid: string, method: string, path: string, body?: unknown) {
  const r = await fetch(`${sim.base}payment/${path}`, {
    method,
    headers: { "content-type": "application/json", token: tokens[uid] ?? "nobody" },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  return { status: r.status, json: (await r.json()) as any };
}

/** The result of a successful call; fails the test on a refusal. */
async function result(uid: string, method: string, path: string, body?: unknown) {
  const answer = await pay(uid, method, path, body);
  expect(answer.json.success, JSON.stringify(answer.json)).toBe(true);
  return answer.json.result;
}

async function balance(uid: string, shortName = "CNY"): Promise<number> {
  const wallets = await result(uid, "GET", "wallet/all");
  return wallets.find((w: any) => w.currency.shortName === shortName).balance;
}

const withPassword = (uid: string, password = "123456") =>
  sim.control("POST", "payment/password", { uid, password });

describe("wallets and settings", () => {
  it("answers in the payment envelope: a wallet per currency, channels, password, fee rate", async () => {
    const answer = await pay("u_alice", "GET", "wallet/all");
    expect(answer.status).toBe(200);
    expect(answer.json).toMatchObject({ success: true, error: null });
    expect(answer.json.result).toEqual([
      expect.objectContaining({
        currency: expect.objectContaining({ shortName: "CNY", symbol: "¥", name: "人民币" }),
        balance: 1000,
        frozenBalance: 0,
        totalRecharge: 0,
        totalWithdraw: 0,
      }),
      expect.objectContaining({ currency: expect.objectContaining({ shortName: "USDT" }) }),
    ]);
    expect((await result("u_alice", "GET", "currency/all")).map((c: any) => c.shortName)).toEqual([
      "CNY",
      "USDT",
    ]);
    const channels = await result("u_alice", "GET", "trade-provider-currency/all");
    expect(channels[1]).toMatchObject({
      tradeMode: "All",
      isEnabled: true,
      tradeProvider: { name: "银行卡" },
      currency: { symbol: "¥" },
      minTradeAmount: 10,
      feeRate: 0.01,
    });
    expect(await result("u_alice", "GET", "setting/has-payment-password")).toBe(false);
    await withPassword("u_alice");
    expect(await result("u_alice", "GET", "setting/has-payment-password")).toBe(true);
    expect(await result("u_bob", "GET", "setting/has-payment-password")).toBe(false);
    await sim.control("POST", "payment/settings", { transfer_fee_rate: 0.02 });
    expect(await result("u_alice", "GET", "setting/transfer-handling-fee-rate")).toBe(0.02);
  });

  it("pages trades newest first by Skip and Limit", async () => {
    await sim.control("POST", "payment/trades", { uid: "u_alice", count: 45 });
    const page = await result("u_alice", "GET", "trade/search?Skip=40&Limit=20");
    expect(page.totalCount).toBe(45);
    expect(page.items).toHaveLength(5);
    // the oldest made-up trade is 1.00, In
    expect(page.items.at(-1)).toMatchObject({ flowType: "In", amount: 1, tradeTypeName: "充值" });
    const first = await result("u_alice", "GET", "trade/search?Skip=0&Limit=20");
    expect(first.items[0].amount).toBe(-1.44);
    expect(new Set(first.items.map((t: any) => t.flowType))).toEqual(
      new Set(["In", "Out", "Freeze", "Unfreeze", "Fee"]),
    );
  });

  it("needs a known token", async () => {
    const r = await fetch(`${sim.base}payment/wallet/all`, { headers: { token: "nobody" } });
    expect(r.status).toBe(401);
  });
});

describe("transfer, top-up and withdrawal", () => {
  it("moves money with the fee charged to the sender and a trade on each side", async () => {
    await withPassword("u_alice");
    await sim.control("POST", "payment/settings", { transfer_fee_rate: 0.01 });
    const cny = (await result("u_alice", "GET", "currency/all"))[0].id;
    await result("u_alice", "PUT", "wallet/transfer", {
      toUserId: "u_bob",
      currencyId: cny,
      amount: 12.34,
      description: "午饭",
      password: "123456",
    });
    expect(await balance("u_alice")).toBe(987.54); // 12.34 and a fee of 0.12
    expect(await balance("u_bob")).toBe(1012.34);
    const mine = await result("u_alice", "GET", "trade/search?Skip=0&Limit=20");
    expect(mine.items.map((t: any) => [t.flowType, t.tradeTypeName, t.amount])).toEqual([
      ["Out", "转账手续费", -0.12],
      ["Out", "转账转出", -12.34],
    ]);
    const theirs = await result("u_bob", "GET", "trade/search?Skip=0&Limit=20");
    expect(theirs.items[0]).toMatchObject({ flowType: "In", amount: 12.34, currencyId: cny });
  });

  it("tops up at once and freezes a withdrawal", async () => {
    await withPassword("u_alice");
    const text = await result("u_alice", "PUT", "wallet/recharge", {
      tradeProviderCurrencyId: "tpc_alipay_cny",
      amount: 100,
    });
    expect(text).toContain("¥100.00");
    await result("u_alice", "PUT", "wallet/withdraw", {
      tradeProviderCurrencyId: "tpc_bank_cny",
      amount: 50,
      toAddress: "6222 0000",
      password: "123456",
    });
    const [wallet] = await result("u_alice", "GET", "wallet/all");
    expect(wallet).toMatchObject({ balance: 1049.5, frozenBalance: 50.5, totalRecharge: 100 });
  });

  it("refuses bad requests with the service's codes and messages, moving nothing", async () => {
    const cny = "cur_cny";
    const transfer = { toUserId: "u_bob", currencyId: cny, amount: 1, password: "123456" };
    const withdraw = { tradeProviderCurrencyId: "tpc_bank_cny", amount: 20, password: "123456" };
    // prettier-ignore
    const cases: [string, string, string, unknown, number, string, string][] = [
      ["no password set", "PUT", "wallet/transfer", transfer, 403, "Wallet:PaymentPasswordNotSet", "未设置支付密码"],
      ["wrong password", "PUT", "wallet/transfer", { ...transfer, password: "1" }, 403, "Wallet:PaymentPasswordError", "支付密码错误"],
      ["to oneself", "PUT", "wallet/transfer", { ...transfer, toUserId: "u_alice" }, 400, "Wallet:TransferToSelf", "不能转账给自己"],
      ["unknown payee", "PUT", "wallet/transfer", { ...transfer, toUserId: "u_x" }, 404, "Wallet:UserNotFound", "收款人不存在"],
      ["zero", "PUT", "wallet/transfer", { ...transfer, amount: 0 }, 400, "InvalidRequest", "金额无效"],
      ["three decimals", "PUT", "wallet/transfer", { ...transfer, amount: 1.005 }, 400, "InvalidRequest", "金额无效"],
      ["below the channel", "PUT", "wallet/withdraw", { ...withdraw, amount: 5 }, 403, "Trade:AmountOutOfRange", "金额须在 ¥10.00 ~ ¥5000.00 之间"],
      ["recharge-only channel", "PUT", "wallet/withdraw", { ...withdraw, tradeProviderCurrencyId: "tpc_alipay_cny" }, 403, "Trade:ChannelUnavailable", "该渠道暂不可用"],
      ["disabled channel", "PUT", "wallet/withdraw", { ...withdraw, tradeProviderCurrencyId: "tpc_trc20_usdt" }, 403, "Trade:ChannelUnavailable", "该渠道暂不可用"],
      ["unknown channel", "PUT", "wallet/recharge", { tradeProviderCurrencyId: "x", amount: 5 }, 400, "InvalidRequest", "支付渠道不存在"],
    ];
    for (const [name, method, path, body, status, code, message] of cases) {
      if (name !== "no password set") await withPassword("u_alice");
      const answer = await pay("u_alice", method, path, body);
      expect([name, answer.status, answer.json], name).toEqual([
        name,
        status,
        { success: false, result: null, error: { code: `Varnik.Payment:${code}`, message } },
      ]);
    }
    expect(await balance("u_alice")).toBe(1000);
    expect(await balance("u_bob")).toBe(1000);
    // payment passwords never reach the log
    expect(sim.stderr()).toContain("Payment:Wallet:PaymentPasswordError");
    expect(sim.stderr()).not.toContain("123456");
  });

  it("answers an insufficient balance with the required and available amounts", async () => {
    await withPassword("u_alice");
    await sim.control("POST", "payment/balance", { uid: "u_alice", currency: "CNY", amount: 3 });
    const answer = await pay("u_alice", "PUT", "wallet/transfer", {
      toUserId: "u_bob",
      currencyId: "cur_cny",
      amount: 10.5,
      password: "123456",
    });
    expect(answer.status).toBe(403);
    expect(answer.json.error).toEqual({
      code: "Varnik.Payment:Wallet:InsufficientBalance",
      message: "The CNY balance is insufficient. Required: 10.50, Available: 3.00",
    });
  });
});

describe("red envelopes", () => {
  const send = (uid: string, body: Record<string, unknown>) =>
    pay(uid, "POST", "red-envelope/send", {
      currencyId: "cur_cny",
      redEnvelopeTarget: "Group",
      targetId: "g_team",
      paymentPassword: "123456",
      ...body,
    });
  const claim = (uid: string, id: string) => pay(uid, "PUT", "red-envelope-claim/claiming", { id });

  it("debits the whole sum, splits a normal envelope evenly, and runs out", async () => {
    await withPassword("u_alice");
    const sent = await send("u_alice", {
      totalAmount: 6,
      totalCount: 3,
      redEnvelopeType: "Normal",
      description: "周五快乐",
    });
    expect(sent.json.success).toBe(true);
    const id = sent.json.result.id;
    expect(await balance("u_alice")).toBe(994);
    for (const uid of ["u_bob", "u_alice"]) {
      expect((await claim(uid, id)).json.result.amount).toBe(2);
    }
    expect((await claim("u_bob", id)).json.error.code).toBe(
      "Varnik.Payment:RedEnvelope:AlreadyClaimed",
    );
    expect(await result("u_carol", "GET", `red-envelope/${id}`)).toMatchObject({
      senderId: "u_alice",
      description: "周五快乐",
      redEnvelopeState: "Active",
      totalCount: 3,
      remainingCount: 1,
      totalAmount: 6,
      redEnvelopeClaims: [
        { receiverId: "u_bob", amount: 2 },
        { receiverId: "u_alice", amount: 2 },
      ],
    });
    await claim("u_carol", id);
    expect(await result("u_bob", "GET", `red-envelope/${id}`)).toMatchObject({
      redEnvelopeState: "Finished",
      remainingCount: 0,
    });
    expect(await balance("u_bob")).toBe(1002);
    expect(await balance("u_alice")).toBe(996);
    // dave is not in the group: the envelope is not his to see
    expect((await pay("u_dave", "GET", `red-envelope/${id}`)).status).toBe(404);
  });

  it("refunds what is left when an envelope expires, and refuses claims after", async () => {
    await withPassword("u_alice");
    const sent = await send("u_alice", {
      totalAmount: 1,
      totalCount: 4,
      redEnvelopeType: "Random",
    });
    const id = sent.json.result.id;
    const share = (await claim("u_bob", id)).json.result.amount;
    expect(share).toBeGreaterThanOrEqual(0.01);
    await sim.control("POST", "payment/red-envelopes/latest/expire");
    expect((await claim("u_carol", id)).json.error).toEqual({
      code: "Varnik.Payment:RedEnvelope:Expired",
      message: "红包已过期",
    });
    expect(await result("u_alice", "GET", `red-envelope/${id}`)).toMatchObject({
      redEnvelopeState: "Expired",
      remainingCount: 3,
      remainingAmount: 0,
    });
    expect(await balance("u_alice")).toBeCloseTo(1000 - share, 2);
  });

  it("refuses envelopes that cannot be paid or split", async () => {
    await withPassword("u_alice");
    await sim.control("POST", "payment/balance", { uid: "u_alice", amount: 5 });
    // prettier-ignore
    const cases: [Record<string, unknown>, string][] = [
      [{ totalAmount: 6, totalCount: 3, redEnvelopeType: "Normal" }, "Wallet:InsufficientBalance"],
      [{ totalAmount: 1, totalCount: 3, redEnvelopeType: "Normal" }, "InvalidRequest"],
      [{ totalAmount: 0.02, totalCount: 3, redEnvelopeType: "Random" }, "InvalidRequest"],
      [{ totalAmount: 1, totalCount: 0, redEnvelopeType: "Random" }, "InvalidRequest"],
      [{ totalAmount: 1, totalCount: 1, redEnvelopeType: "Lucky" }, "InvalidRequest"],
      [{ totalAmount: 1, totalCount: 1, redEnvelopeType: "Normal", targetId: "g_none" }, "RedEnvelope:NotInGroup"],
      [{ totalAmount: 1, totalCount: 2, redEnvelopeType: "Normal", redEnvelopeTarget: "User", targetId: "u_bob" }, "InvalidRequest"],
      [{ totalAmount: 1, totalCount: 1, redEnvelopeType: "Normal", paymentPassword: "x" }, "Wallet:PaymentPasswordError"],
    ];
    for (const [body, code] of cases) {
      const answer = await send("u_alice", body);
      expect([body, answer.json.error?.code]).toEqual([body, `Varnik.Payment:${code}`]);
    }
    expect(await balance("u_alice")).toBe(5);
  });

  it("lets only the person it was sent to claim a person envelope", async () => {
    await withPassword("u_alice");
    const sent = await send("u_alice", {
      totalAmount: 8.8,
      totalCount: 1,
      redEnvelopeType: "Normal",
      redEnvelopeTarget: "User",
      targetId: "u_bob",
    });
    const id = sent.json.result.id;
    expect((await claim("u_alice", id)).json.error.code).toBe(
      "Varnik.Payment:RedEnvelope:NotForYou",
    );
    expect((await claim("u_carol", id)).status).toBe(404);
    expect((await claim("u_bob", id)).json.result.amount).toBe(8.8);
  });
});

describe("random shares", () => {
  it("add up to the total with at least a cent each, whatever the draws", () => {
    for (const draw of [() => 0, () => 0.999999, Math.random]) {
      for (const [total, count] of [
        [100, 4],
        [5, 5],
        [10_000, 7],
      ] as const) {
        let remaining = total;
        const shares: number[] = [];
        for (let left = count; left > 0; left--) {
          const share = nextShare("Random", total, count, remaining, left, draw);
          shares.push(share);
          remaining -= share;
        }
        expect(remaining).toBe(0);
        expect(Math.min(...shares)).toBeGreaterThanOrEqual(1);
        expect(shares.every(Number.isInteger)).toBe(true);
      }
    }
  });
});
