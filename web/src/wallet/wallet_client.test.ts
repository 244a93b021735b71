// The payment API client: error texts, the envelope and status outcomes, and the calls table.

import { describe, expect, it, vi } from "vitest";
import { AuthResponse, type AuthFetchInit } from "../api";
import { walletCalls, type WalletCall } from "./wallet_api";
import { translateWalletError } from "./wallet_error";
import { walletFetch, WalletError, type WalletFetchDeps } from "./wallet_fetch";

const INSUFFICIENT = "Varnik.Payment:Wallet:InsufficientBalance";

describe("translateWalletError", () => {
  it.each([
    [
      INSUFFICIENT,
      "The CNY balance is insufficient. Required: 10.50, Available: 3",
      "CNY 余额不足，需要 10.5，当前可用 3",
    ],
    [
      INSUFFICIENT,
      "the usdt Balance is low: required:0.50 , available:  0.000",
      "usdt 余额不足，需要 0.5，当前可用 0",
    ],
    [INSUFFICIENT, "Required: 12.00, Available: 007.10", "余额不足，需要 12，当前可用 7.1"],
    [INSUFFICIENT, "The CNY balance is insufficient.", "余额不足"],
    [INSUFFICIENT, undefined, "余额不足"],
    [INSUFFICIENT, "Required: ., Available: 3", "余额不足"],
    [
      "Other.Payment:Wallet:InsufficientBalance",
      "Required: 1, Available: 0",
      "Required: 1, Available: 0",
    ],
    ["Varnik.Payment:Wallet:PaymentPasswordError", "支付密码错误", "支付密码错误"],
    [undefined, "Wallet API error: 500", "Wallet API error: 500"],
    ["Varnik.Payment:Any", "", "请求失败"],
    [undefined, undefined, "请求失败"],
  ])("%s / %s → %s", (code, message, text) => {
    expect(translateWalletError(code, message)).toBe(text);
  });

  it("reads the namespace it is given", () => {
    expect(translateWalletError("Acme.Payment:Wallet:InsufficientBalance", "x", "Acme")).toBe(
      "余额不足",
    );
  });
});

function fakeTransport(status: number, body: string) {
  const calls: [string, AuthFetchInit][] = [];
  const warn = vi.fn();
  const deps: WalletFetchDeps = {
    transport: async (path, init) => {
      calls.push([path, init]);
      return new AuthResponse(status, body);
    },
    warn,
  };
  return { calls, warn, deps };
}

async function outcome(promise: Promise<unknown>) {
  try {
    return { value: await promise };
  } catch (error) {
    return { error: (error as Error).message, code: (error as WalletError).code };
  }
}

describe("walletFetch", () => {
  it.each([
    [
      "500 with error.message",
      500,
      '{"error":{"code":"X.Y","message":"服务维护中"}}',
      { error: "服务维护中", code: "X.Y" },
    ],
    [
      "500 with a top-level message",
      500,
      '{"message":"出错了"}',
      { error: "出错了", code: undefined },
    ],
    [
      "500 not JSON",
      500,
      "<html>Bad Gateway</html>",
      { error: "Wallet API error: 500", code: undefined },
    ],
    [
      "403 insufficient balance",
      403,
      JSON.stringify({
        success: false,
        error: {
          code: INSUFFICIENT,
          message: "The CNY balance is insufficient. Required: 10.50, Available: 3.00",
        },
      }),
      { error: "CNY 余额不足，需要 10.5，当前可用 3", code: INSUFFICIENT },
    ],
    [
      "200 result and success false",
      200,
      '{"success":false,"result":null,"error":{"code":"C","message":"不行"}}',
      { error: "不行", code: "C" },
    ],
    [
      "200 success false without a message",
      200,
      '{"success":false,"result":null}',
      { error: "请求失败", code: undefined },
    ],
    ["200 with result", 200, '{"success":true,"result":[1,2],"error":null}', { value: [1, 2] }],
    ["200 with a null result", 200, '{"success":true,"result":null}', { value: null }],
    [
      "200 without result",
      200,
      '{"success":false,"items":[3]}',
      { value: { success: false, items: [3] } },
    ],
    ["200 a bare value", 200, "true", { value: true }],
    ["200 empty body", 200, "", { value: undefined }],
    ["204 empty body", 204, "", { value: undefined }],
    ["401 empty body", 401, "", { error: "Wallet API error: 401", code: undefined }],
  ])("%s", async (_name, status, body, expected) => {
    const { deps } = fakeTransport(status, body);
    expect(await outcome(walletFetch("/payment/x", {}, deps))).toEqual(expected);
  });

  it("warns on 401 and still fails with the body's message", async () => {
    const { deps, warn } = fakeTransport(401, '{"status":401,"msg":"未授权"}');
    expect(await outcome(walletFetch("/payment/x", {}, deps))).toEqual({
      error: "Wallet API error: 401",
      code: undefined,
    });
    expect(warn).toHaveBeenCalledWith("[WalletAPI] Unauthorized - token may be invalid");
  });

  it("builds the query without absent values and sends JSON bodies for PUT and POST", async () => {
    const { deps, calls } = fakeTransport(200, "");
    await walletFetch(
      "/payment/a",
      { params: { Skip: 40, Limit: 20, X: null, Y: undefined } },
      deps,
    );
    await walletFetch("/payment/b", { params: { X: null } }, deps);
    await walletFetch("/payment/c", { method: "PUT", body: { id: "r 1", n: 0.3 } }, deps);
    await walletFetch("/payment/d", { method: "GET", body: { ignored: true } }, deps);
    expect(calls).toEqual([
      ["/payment/a?Skip=40&Limit=20", { method: "GET" }],
      ["/payment/b", { method: "GET" }],
      [
        "/payment/c",
        {
          method: "PUT",
          headers: { "Content-Type": "application/json" },
          body: '{"id":"r 1","n":0.3}',
        },
      ],
      ["/payment/d", { method: "GET" }],
    ]);
  });

  it("turns a failed request into its message, or 请求失败", async () => {
    const deps = (error: unknown): WalletFetchDeps => ({
      transport: () => Promise.reject(error),
      warn: () => {},
    });
    expect(await outcome(walletFetch("/p", {}, deps(new Error("connection refused"))))).toEqual({
      error: "connection refused",
      code: undefined,
    });
    expect(await outcome(walletFetch("/p", {}, deps("boom")))).toMatchObject({ error: "请求失败" });
  });
});

describe("the wallet calls", () => {
  it("use these methods, paths and bodies", async () => {
    const seen: unknown[] = [];
    const call: WalletCall = async (path, options) => {
      seen.push([path, options ?? {}]);
      return undefined as never;
    };
    const api = walletCalls(call);
    const transfer = { toUserId: "u_bob", currencyId: "c", amount: 1, password: "p" };
    const recharge = { tradeProviderCurrencyId: "t", amount: 2 };
    const withdraw = { tradeProviderCurrencyId: "t", amount: 3, password: "p" };
    const send = {
      currencyId: "c",
      totalAmount: 6,
      totalCount: 2,
      redEnvelopeType: "Normal" as const,
      redEnvelopeTarget: "Group" as const,
      targetId: "g",
      paymentPassword: "p",
    };
    await api.getWallets();
    await api.getCurrencies();
    await api.getTrades({ Skip: 20, Limit: 20 });
    await api.transfer(transfer);
    await api.recharge(recharge);
    await api.withdraw(withdraw);
    await api.getTradeProviderCurrencies();
    await api.hasPaymentPassword();
    await api.getTransferFeeRate();
    await api.getRedEnvelope("a/b?c");
    await api.sendRedEnvelope(send);
    await api.claimRedEnvelope("r1");
    expect(seen).toEqual([
      ["/payment/wallet/all", {}],
      ["/payment/currency/all", {}],
      ["/payment/trade/search", { params: { Skip: 20, Limit: 20 } }],
      ["/payment/wallet/transfer", { method: "PUT", body: transfer }],
      ["/payment/wallet/recharge", { method: "PUT", body: recharge }],
      ["/payment/wallet/withdraw", { method: "PUT", body: withdraw }],
      ["/payment/trade-provider-currency/all", {}],
      ["/payment/setting/has-payment-password", {}],
      ["/payment/setting/transfer-handling-fee-rate", {}],
      // an id from a message names one envelope, never another path
      ["/payment/red-envelope/a%2Fb%3Fc", {}],
      ["/payment/red-envelope/send", { method: "POST", body: send }],
      ["/payment/red-envelope-claim/claiming", { method: "PUT", body: { id: "r1" } }],
    ]);
  });
});
