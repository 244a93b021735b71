// What the wallet and red-envelope screens compute: the pager, trade rows, amounts and fees,
// the send form's request, the detail dialog's states, and the send and claim flows.

import { describe, expect, it, vi } from "vitest";
import { MessageRedPacket } from "../im/model/contents/basic";
import {
  amountHint,
  money,
  NOT_EXACT,
  percent,
  positiveAmount,
  positiveCount,
  TOO_MANY_DECIMALS,
} from "./money";
import { channelsFor, feeText, rechargeRequest, transferRequest, withdrawRequest } from "./panels";
import { envelopeView } from "./red_envelope_detail";
import { Message } from "../im/model/message";
import { StorageKeys, StorageService } from "../storage";
import { MemoryStore } from "../storage/testing/memory_store";
import { NotPosted, postConfirmed, type SendAck } from "./confirmed_post";
import {
  claimRedEnvelope,
  loadRedEnvelope,
  sendRedEnvelope,
  UNPOSTED,
  type PaidEnvelope,
} from "./red_envelope_flow";
import { MAX_KEPT, UnpostedEnvelopes, type EnvelopePost } from "./unposted_envelopes";
import { cardPosted, postedIn } from "./posted_card";
import { owedByService } from "./kept_offer";
import { EnvelopePostWatch } from "./envelope_post_watch";
import { Channel } from "../im/model/channel";
import {
  amountHintOf,
  amountLabel,
  emptySendForm,
  sendRequest,
  totalText,
} from "./red_envelope_send";
import { flowLook, pagerOf, readTradePage, tradeAmountText, tradeQuery } from "./trades";
import type { PaymentChannel, RedEnvelope, Trade, Wallet } from "./wallet_api";
import { WalletError } from "./wallet_fetch";

const cny: Wallet = {
  id: "w1",
  currency: { id: "cur_cny", name: "人民币", shortName: "CNY", symbol: "¥" },
  balance: 1234.5,
  frozenBalance: 0,
  totalRecharge: 0,
  totalWithdraw: 0,
};

describe("transactions", () => {
  it.each([
    // total, page, visible, label, previous, next
    [45, 0, true, "1 / 3", false, true],
    [45, 1, true, "2 / 3", true, true],
    [45, 2, true, "3 / 3", true, false],
    [40, 1, true, "2 / 2", true, false],
    [21, 0, true, "1 / 2", false, true],
    [20, 0, false, "1 / 1", false, false],
    [0, 0, false, "1 / 0", false, false],
  ])("%i trades on page %i", (total, page, visible, label, canPrevious, canNext) => {
    expect(pagerOf(page, total)).toEqual({ visible, label, canPrevious, canNext });
  });

  it("asks for 20 a page and takes a bare list as the items", () => {
    expect(tradeQuery(2)).toEqual({ Skip: 40, Limit: 20 });
    expect(readTradePage([{ id: "t" }])).toMatchObject({ totalCount: 1 });
    expect(readTradePage({ items: [], totalCount: 45 })).toEqual({ items: [], totalCount: 45 });
    expect(readTradePage(undefined)).toEqual({ items: [], totalCount: 0 });
  });

  it.each([
    ["In", 12.3, "cur_cny", "+¥12.30", "green", true],
    ["Out", -1000, "cur_cny", "-¥1,000.00", "red", false],
    ["Freeze", -5, "cur_cny", "-¥5.00", "amber", false],
    ["Unfreeze", 5, "cur_cny", "+¥5.00", "blue", true],
    ["Fee", -0.5, "cur_x", "0.50", "neutral", false],
    ["toString", 1, "cur_cny", "¥1.00", "neutral", false],
    // an amount as text, past what a double carries: every digit stays
    ["Out", "-12345678901234567.89", "cur_cny", "-¥12,345,678,901,234,567.89", "red", false],
    ["In", "12345678901234567.89", "cur_cny", "+¥12,345,678,901,234,567.89", "green", true],
    ["In", "x", "cur_cny", "+¥--", "green", true],
  ])("%s %d reads %s", (flowType, amount, currencyId, text, tone, incoming) => {
    const trade: Trade = {
      id: "t",
      flowType,
      tradeTypeName: "",
      creationTime: "",
      amount,
      currencyId,
    };
    expect(tradeAmountText(trade, [cny])).toBe(text);
    expect(flowLook(flowType)).toMatchObject({ tone, incoming });
  });
});

describe("amounts", () => {
  it.each([
    ["0", undefined],
    ["0.00", undefined],
    ["-1", undefined],
    ["abc", undefined],
    ["", undefined],
    ["NaN", undefined],
    ["Infinity", undefined],
    ["0.01", "0.01"],
    [" 3.00 ", "3"],
    ["1e2", "100"],
    // shown to the cent, so sent to the cent: nothing that would send more than is shown
    ["0.005", undefined],
    ["1e-3", undefined],
    ["12345678901234567.89", undefined],
    ["90071992547409.93", undefined],
  ])("typed %j is %s", (text, value) => {
    expect(positiveAmount(text)?.value.toFixed()).toBe(value);
    if (value !== undefined) expect(positiveAmount(text)?.json).toBe(Number(value));
  });

  it.each([
    ["0.005", TOO_MANY_DECIMALS],
    ["1.001", TOO_MANY_DECIMALS],
    ["12345678901234567.89", NOT_EXACT],
    ["9007199254740993", NOT_EXACT],
    ["9007199254740992", undefined],
    ["1.10", undefined],
    ["0", undefined],
    ["abc", undefined],
    ["", undefined],
  ])("the hint under %j is %s", (text, hint) => expect(amountHint(text)).toBe(hint));

  it.each([
    ["0", undefined],
    ["1.5", undefined],
    ["-2", undefined],
    ["3", 3],
  ])("count %j is %s", (text, count) => {
    expect(positiveCount(text)).toBe(count);
  });

  it("formats exactly in the zh-CN form", () => {
    expect(money(1234567.305)).toBe("1,234,567.31");
    expect(money("0.1")).toBe("0.10");
    expect(money(12.345, true)).toBe("12.345");
    expect(money(12, true)).toBe("12.00");
    expect(money("1234567890123456789.125")).toBe("1,234,567,890,123,456,789.13");
    expect(money("-1234.5", true)).toBe("-1,234.50");
    expect(money("-0.001")).toBe("0.00");
    expect(money(null)).toBe("--");
    expect(money("1e999999")).toBe("--");
    expect(percent(0.01)).toBe("1.00%");
    expect(percent(0.005)).toBe("0.50%");
  });

  it("writes fee lines only for a rate above 0 and an amount that parses", () => {
    expect(feeText("50", 0.01, "¥")).toBe("手续费 ¥0.50 (1.00%)");
    expect(feeText("0.1", 0.1)).toBe("手续费 0.01 (10.00%)");
    expect(feeText("abc", 0.01)).toBeUndefined();
    expect(feeText("50", 0)).toBeUndefined();
    expect(feeText("0.005", 0.01)).toBeUndefined();
  });
});

describe("panels", () => {
  const channel = (id: string, tradeMode: string, isEnabled = true): PaymentChannel => ({
    id,
    isEnabled,
    tradeMode,
    tradeProvider: { name: id },
    currency: { id: "cur_cny", symbol: "¥" },
    minTradeAmount: 1,
    maxTradeAmount: 10,
    feeRate: 0,
  });

  it("offers enabled channels of the right mode", () => {
    const all = [
      channel("a", "All"),
      channel("r", "Recharge"),
      channel("w", "Withdraw"),
      channel("off", "All", false),
    ];
    expect(channelsFor(all, "Recharge").map((c) => c.id)).toEqual(["a", "r"]);
    expect(channelsFor(all, "Withdraw").map((c) => c.id)).toEqual(["a", "w"]);
  });

  it("sends only valid forms, leaving out empty optional fields", () => {
    const transfer = {
      currencyId: "cur_cny",
      toUserId: " u_bob ",
      amount: "0.3",
      remark: "",
      password: "p",
    };
    expect(transferRequest(transfer)).toEqual({
      toUserId: "u_bob",
      currencyId: "cur_cny",
      amount: 0.3,
      password: "p",
    });
    expect(transferRequest({ ...transfer, remark: "饭钱" })?.description).toBe("饭钱");
    expect(transferRequest({ ...transfer, amount: "0" })).toBeUndefined();
    expect(transferRequest({ ...transfer, amount: "x" })).toBeUndefined();
    for (const amount of ["0.005", "12345678901234567.89"]) {
      expect(transferRequest({ ...transfer, amount })).toBeUndefined();
      expect(
        withdrawRequest({ channelId: "c", amount, address: "", password: "p" }),
      ).toBeUndefined();
      expect(rechargeRequest("c", amount)).toBeUndefined();
    }
    expect(rechargeRequest("c", "12.34")).toEqual({ tradeProviderCurrencyId: "c", amount: 12.34 });
    const withdraw = { channelId: "c", amount: "10", address: "", password: "p" };
    expect(withdrawRequest(withdraw)).toEqual({
      tradeProviderCurrencyId: "c",
      amount: 10,
      password: "p",
    });
    expect(withdrawRequest({ ...withdraw, address: "addr" })?.toAddress).toBe("addr");
  });
});

describe("the send form", () => {
  const group = { channelId: "g_team", channelType: 2 };
  const person = { channelId: "u_bob", channelType: 1 };
  const form = { ...emptySendForm("cur_cny"), password: "123456" };

  it("charges what it shows: a normal group envelope is amount × count", () => {
    const normal = { ...form, amount: "3.00", count: "2" };
    expect(amountLabel(normal, true)).toBe("单个金额");
    expect(totalText(normal, true)).toBe("6.00");
    expect(sendRequest(normal, group)).toEqual({
      currencyId: "cur_cny",
      totalAmount: 6,
      totalCount: 2,
      redEnvelopeType: "Normal",
      redEnvelopeTarget: "Group",
      targetId: "g_team",
      paymentPassword: "123456",
    });
    const tenths = { ...form, amount: "0.1", count: "3" };
    expect(totalText(tenths, true)).toBe("0.30");
    expect(sendRequest(tenths, group)?.totalAmount).toBe(0.3);
  });

  it.each([
    ["an amount of more than two decimals", { amount: "0.005" }, TOO_MANY_DECIMALS],
    ["an amount beyond a JSON number", { amount: "12345678901234567.89" }, NOT_EXACT],
    // 3002399751580331 × 3 is 2^53 + 1: the amount is exact, the total is not
    ["a total beyond a JSON number", { amount: "3002399751580331", count: "3" }, NOT_EXACT],
  ])("%s shows a hint and no total, and sends nothing", async (_name, change, hint) => {
    const entered = { ...form, ...change };
    expect(amountHintOf(entered, true)).toBe(hint);
    expect(totalText(entered, true)).toBeUndefined();
    expect(sendRequest(entered, group)).toBeUndefined();
    const deps = { sendRedEnvelope: vi.fn(), post: vi.fn(), keep: vi.fn(), drop: vi.fn() };
    expect(await sendRedEnvelope(entered, group, deps)).toEqual({ kind: "invalid" });
    expect(deps.sendRedEnvelope).not.toHaveBeenCalled();
  });

  it("sends the entered amount for random and person envelopes", () => {
    const random = {
      ...form,
      type: "Random" as const,
      amount: "5",
      count: "4",
      blessing: " 新年快乐 ",
    };
    expect(amountLabel(random, true)).toBe("总金额");
    expect(totalText(random, true)).toBe("5.00");
    expect(sendRequest(random, group)).toMatchObject({
      totalAmount: 5,
      totalCount: 4,
      redEnvelopeType: "Random",
      description: "新年快乐",
    });
    const single = { ...form, amount: "8.8", count: "7" };
    expect(amountLabel(single, false)).toBe("总金额");
    expect(sendRequest(single, person)).toMatchObject({
      totalAmount: 8.8,
      totalCount: 1,
      redEnvelopeTarget: "User",
      targetId: "u_bob",
    });
  });

  it.each([
    ["amount 0", { amount: "0" }],
    ["amount not a number", { amount: "abc" }],
    ["count 0", { amount: "1", count: "0" }],
    ["count not whole", { amount: "1", count: "1.5" }],
  ])("%s sends nothing and shows no error", async (_name, change) => {
    const deps = { sendRedEnvelope: vi.fn(), post: vi.fn(), keep: vi.fn(), drop: vi.fn() };
    expect(await sendRedEnvelope({ ...form, ...change }, group, deps)).toEqual({ kind: "invalid" });
    expect(deps.sendRedEnvelope).not.toHaveBeenCalled();
  });

  it("posts the message only after the payment succeeds", async () => {
    const post = vi.fn(async (_c: MessageRedPacket) => undefined);
    const paid = {
      sendRedEnvelope: vi.fn(async () => ({ id: "re1" }) as RedEnvelope),
      post,
      keep: vi.fn(),
      drop: vi.fn(),
    };
    const valid = { ...form, amount: "3", count: "2" };
    expect(await sendRedEnvelope(valid, group, paid)).toEqual({ kind: "sent" });
    const content = post.mock.calls[0]?.[0];
    expect(content).toBeInstanceOf(MessageRedPacket);
    expect(content?.encodeJSON()).toEqual({ redpacket_no: "re1", blessing: "恭喜发财，大吉大利" });
    const refused = {
      sendRedEnvelope: vi.fn(async () => {
        throw new WalletError("CNY 余额不足，需要 6，当前可用 1", "x");
      }),
      post: vi.fn(),
      keep: vi.fn(),
      drop: vi.fn(),
    };
    expect(await sendRedEnvelope(valid, group, refused)).toEqual({
      kind: "failed",
      error: "CNY 余额不足，需要 6，当前可用 1",
    });
    expect(refused.post).not.toHaveBeenCalled();
    expect(refused.keep).not.toHaveBeenCalled();
    const silent = {
      sendRedEnvelope: vi.fn(() => Promise.reject(new Error(""))),
      post: vi.fn(),
      keep: vi.fn(),
      drop: vi.fn(),
    };
    expect(await sendRedEnvelope(valid, group, silent)).toEqual({
      kind: "failed",
      error: "发送失败",
    });
  });

  it("never pays twice: a message that failed after the payment is sent again with the same id", async () => {
    const pay = vi.fn(async () => ({ id: "re7" }) as RedEnvelope);
    const post = vi
      .fn<(c: MessageRedPacket) => Promise<unknown>>()
      .mockRejectedValueOnce(new Error("IM 未连接"))
      .mockResolvedValue(undefined);
    const deps = { sendRedEnvelope: pay, post, keep: vi.fn(), drop: vi.fn() };
    const valid = { ...form, amount: "3", count: "2", blessing: "红包来了" };
    const first = await sendRedEnvelope(valid, group, deps);
    expect(first).toEqual({
      kind: "unposted",
      error: UNPOSTED,
      paid: { id: "re7", blessing: "红包来了" },
    });
    const paid = first.kind === "unposted" ? first.paid : undefined;
    expect(await sendRedEnvelope(valid, group, deps, paid)).toEqual({ kind: "sent" });
    expect(pay).toHaveBeenCalledTimes(1);
    expect(post.mock.calls.map(([c]) => c.encodeJSON())).toEqual([
      { redpacket_no: "re7", blessing: "红包来了" },
      { redpacket_no: "re7", blessing: "红包来了" },
    ]);
  });
});

describe("a paid envelope whose message did not go out", () => {
  const group = { channelId: "g_team", channelType: 2 };
  const form = { ...emptySendForm("cur_cny"), password: "123456" };
  const storage = () => new MemoryStore();
  const keptIn = (store: MemoryStore, uid = "u_me") =>
    new UnpostedEnvelopes(new StorageService(store), () => uid);
  const valid = { ...form, amount: "3", count: "2", blessing: "红包来了" };
  const depsOver = (
    kept: UnpostedEnvelopes,
    pay: () => Promise<RedEnvelope>,
    post: (c: MessageRedPacket) => Promise<unknown>,
  ) => ({
    sendRedEnvelope: pay,
    post,
    keep: (e: PaidEnvelope) => kept.keep(group, { ...e, total: "¥6.00" }),
    drop: (id: string) => kept.drop(group, id),
  });

  it("is kept past the dialog and a restart, posted from there, and paid for once", async () => {
    const store = storage();
    const pay = vi.fn(async () => ({ id: "re7" }) as RedEnvelope);
    const post = vi
      .fn<(c: MessageRedPacket) => Promise<unknown>>()
      .mockRejectedValueOnce(new NotPosted(15))
      .mockResolvedValue(undefined);
    // the first dialog pays, and its message is refused; then it closes
    const before = keptIn(store);
    expect((await sendRedEnvelope(valid, group, depsOver(before, pay, post))).kind).toBe(
      "unposted",
    );
    // the program starts again: the channel still has its envelope, nobody else's channel does
    const after = keptIn(store);
    const kept = after.list(group);
    expect(kept).toEqual([{ id: "re7", blessing: "红包来了", total: "¥6.00" }]);
    expect(after.list({ channelId: "g_other", channelType: 2 })).toEqual([]);
    expect(keptIn(store, "u_bob").list(group)).toEqual([]);
    // the next dialog in the channel posts it without paying again
    expect(await sendRedEnvelope(valid, group, depsOver(after, pay, post), kept[0])).toEqual({
      kind: "sent",
    });
    expect(pay).toHaveBeenCalledTimes(1);
    expect(post.mock.calls.map(([c]) => c.encodeJSON())).toEqual([
      { redpacket_no: "re7", blessing: "红包来了" },
      { redpacket_no: "re7", blessing: "红包来了" },
    ]);
    expect(after.list(group)).toEqual([]);
  });

  it("is kept from the payment on, before its message goes out", async () => {
    const kept = keptIn(storage());
    let seen: unknown;
    const post = vi.fn(async () => {
      seen = kept.list(group);
    });
    await sendRedEnvelope(
      valid,
      group,
      depsOver(kept, async () => ({ id: "re8" }) as RedEnvelope, post),
    );
    expect(seen).toMatchObject([{ id: "re8" }]);
    expect(kept.list(group)).toEqual([]);
  });

  it("keeps every envelope of a channel by its id, for each dialog over the same storage", () => {
    const store = storage();
    let clock = 100;
    // two windows: their own objects over one local storage
    const first = new UnpostedEnvelopes(
      new StorageService(store),
      () => "u_me",
      () => clock,
    );
    const second = new UnpostedEnvelopes(
      new StorageService(store),
      () => "u_me",
      () => clock,
    );
    first.keep(group, { id: "reB", blessing: "b", total: "¥2.00" });
    clock = 50;
    second.keep(group, { id: "reA", blessing: "a", total: "¥1.00" });
    second.keep({ channelId: "g_team:x", channelType: 2 }, { id: "reC", blessing: "", total: "" });
    expect(first.list(group).map((e) => e.id)).toEqual(["reA", "reB"]);
    expect(second.get(group, "reB")?.total).toBe("¥2.00");
    first.drop(group, "reA");
    expect(second.list(group).map((e) => e.id)).toEqual(["reB"]);
    first.drop(group, "reX");
    expect(second.list(group).map((e) => e.id)).toEqual(["reB"]);
    expect(first.list({ channelId: "g_team:x", channelType: 2 }).map((e) => e.id)).toEqual(["reC"]);
  });

  it("offers the newest of more envelopes than a channel lists, the one just paid among them", () => {
    const store = storage();
    let clock = 1000;
    const kept = new UnpostedEnvelopes(
      new StorageService(store),
      () => "u_me",
      () => clock--,
    );
    // written newest first: the storage's order is not the payments'
    for (let i = 0; i < MAX_KEPT + 5; i++)
      kept.keep(group, { id: `re${i}`, blessing: "", total: "" });
    clock = 2000;
    kept.keep(group, { id: "reNew", blessing: "", total: "" });
    const ids = kept.list(group).map((e) => e.id);
    expect(ids.length).toBe(MAX_KEPT);
    expect(ids.at(-1)).toBe("reNew");
    expect(ids[0]).toBe(`re${MAX_KEPT - 2}`);
    // posted, the next older comes into the list
    kept.drop(group, "reNew");
    expect(kept.list(group)[0]?.id).toBe(`re${MAX_KEPT - 1}`);
  });

  it("survives a sign-out for the same user's next sign-in, and is never another user's", () => {
    const store = storage();
    const service = new StorageService(store);
    let uid = "u_me";
    const kept = new UnpostedEnvelopes(service, () => uid);
    kept.keep(group, { id: "re1", blessing: "", total: "¥1.00" });
    store.setItem(
      StorageKeys.unpostedRedEnvelopeBefore("u_me", 2, "g_team"),
      JSON.stringify({ id: "re0", blessing: "", total: "¥2.00" }),
    );
    // signed out (as a 401 also does): the user's caches go, the paid envelopes stay
    uid = "";
    service.clearUserCache();
    expect(kept.list(group)).toEqual([]);
    uid = "u_bob";
    expect(kept.list(group)).toEqual([]);
    kept.drop(group, "re1");
    uid = "u_me";
    expect(kept.list(group).map((e) => e.id)).toEqual(["re0", "re1"]);
  });

  it("offers an envelope kept under the channel's key of earlier versions, and forgets it once", () => {
    const store = storage();
    const before = StorageKeys.unpostedRedEnvelopeBefore("u_me", 2, "g_team");
    store.setItem(before, JSON.stringify({ id: "re0", blessing: "旧的", total: "¥9.00" }));
    const kept = keptIn(store);
    kept.keep(group, { id: "re1", blessing: "", total: "¥1.00" });
    expect(kept.list(group)).toEqual([
      { id: "re0", blessing: "旧的", total: "¥9.00" },
      { id: "re1", blessing: "", total: "¥1.00" },
    ]);
    expect(store.getItem(before)).toBeNull();
    kept.drop(group, "re0");
    expect(
      keptIn(store)
        .list(group)
        .map((e) => e.id),
    ).toEqual(["re1"]);
    // another user's channel key of earlier versions is not read
    store.setItem(
      StorageKeys.unpostedRedEnvelopeBefore("u_bob", 2, "g_team"),
      JSON.stringify({ id: "reBob", blessing: "", total: "" }),
    );
    expect(
      keptIn(store)
        .list(group)
        .map((e) => e.id),
    ).toEqual(["re1"]);
  });

  it.each([
    ["no JSON", "{"],
    ["no record", "[1]"],
    ["no id", '{"blessing":"x","total":"¥1.00"}'],
    ["an id too long", JSON.stringify({ id: "x".repeat(300), blessing: "", total: "" })],
    ["another id than its key's", JSON.stringify({ id: "re2", blessing: "", total: "" })],
  ])("a stored entry with %s is none", (_, raw) => {
    const store = storage();
    store.setItem(StorageKeys.unpostedRedEnvelope("u_me", 2, "g_team", "re1"), raw);
    expect(keptIn(store).list(group)).toEqual([]);
    expect(keptIn(store).get(group, "re1")).toBeUndefined();
  });
});

describe("a paid envelope kept while the local storage is full", () => {
  const group = { channelId: "g_team", channelType: 2 };
  const form = { ...emptySendForm("cur_cny"), password: "123456", amount: "3", count: "2" };
  /** Local storage that refuses every write while it is full, as the page's does at its quota. */
  class FullStore extends MemoryStore {
    full = true;
    override setItem(key: string, value: string): void {
      if (this.full) throw new DOMException("the quota has been exceeded", "QuotaExceededError");
      super.setItem(key, value);
    }
  }
  const flow = (
    kept: UnpostedEnvelopes,
    post: (
      c: MessageRedPacket,
      q: (p: { clientSeq: number; clientMsgNo: string }) => void,
    ) => Promise<unknown>,
  ) => ({
    sendRedEnvelope: async () => ({ id: "re1" }) as RedEnvelope,
    post,
    keep: (e: PaidEnvelope) => kept.keep(group, { ...e, total: "¥6.00" }),
    notePost: (id: string, p: { clientSeq: number; clientMsgNo: string }) =>
      kept.notePost(group, id, p),
    forgetPost: (id: string, no: string) => kept.forgetPost(group, id, no),
    drop: (id: string) => kept.drop(group, id),
  });

  it("still posts its message, and one refused is offered for the rest of the run", async () => {
    const store = new FullStore();
    const kept = new UnpostedEnvelopes(new StorageService(store), () => "u_me");
    const taken = vi.fn(async (_: MessageRedPacket, queued: (p: EnvelopePost) => void) => {
      queued({ clientSeq: 1, clientMsgNo: "cm-1" });
    });
    expect(await sendRedEnvelope(form, group, flow(kept, taken))).toEqual({ kind: "sent" });
    expect(taken).toHaveBeenCalledTimes(1);
    expect(kept.list(group)).toEqual([]);

    // refused: the money is in the envelope, so it is offered, never paid again
    const refused = vi.fn(async (_: MessageRedPacket, queued: (p: EnvelopePost) => void) => {
      queued({ clientSeq: 2, clientMsgNo: "cm-2" });
      throw new NotPosted(15);
    });
    expect((await sendRedEnvelope(form, group, flow(kept, refused))).kind).toBe("unposted");
    expect(kept.list(group)).toEqual([
      { id: "re1", blessing: "恭喜发财，大吉大利", total: "¥6.00" },
    ]);
    // a send on its way is remembered with it; room again, what is kept is written
    kept.notePost(group, "re1", { clientSeq: 3, clientMsgNo: "cm-3" });
    expect(kept.get(group, "re1")?.posts).toEqual([{ clientSeq: 3, clientMsgNo: "cm-3" }]);
    store.full = false;
    kept.notePost(group, "re1", { clientSeq: 4, clientMsgNo: "cm-4" });
    expect(
      new UnpostedEnvelopes(new StorageService(store), () => "u_me")
        .get(group, "re1")
        ?.posts?.map((p) => p.clientMsgNo),
    ).toEqual(["cm-3", "cm-4"]);
    kept.drop(group, "re1");
    expect(kept.list(group)).toEqual([]);
    expect(store.entries()).toEqual({});
  });

  it("a send on its way is not taken for a refused one when its numbers cannot be written", async () => {
    const store = new FullStore();
    store.full = false;
    const kept = new UnpostedEnvelopes(new StorageService(store), () => "u_me");
    const queuedThenTaken = vi.fn(
      async (_: MessageRedPacket, queued: (p: EnvelopePost) => void) => {
        store.full = true;
        queued({ clientSeq: 1, clientMsgNo: "cm-1" });
      },
    );
    expect(await sendRedEnvelope(form, group, flow(kept, queuedThenTaken))).toEqual({
      kind: "sent",
    });
    expect(kept.list(group)).toEqual([]);
  });

  it("an envelope of earlier versions stays under its old key until its new one is written", () => {
    const store = new FullStore();
    store.full = false;
    const before = StorageKeys.unpostedRedEnvelopeBefore("u_me", 2, "g_team");
    store.setItem(before, JSON.stringify({ id: "re0", blessing: "旧的", total: "¥9.00" }));
    store.full = true;
    const kept = new UnpostedEnvelopes(new StorageService(store), () => "u_me");
    expect(kept.list(group)).toEqual([{ id: "re0", blessing: "旧的", total: "¥9.00" }]);
    kept.notePost(group, "re0", { clientSeq: 1, clientMsgNo: "cm-1" });
    expect(kept.list(group)).toMatchObject([{ id: "re0", posts: [{ clientMsgNo: "cm-1" }] }]);
    // the next run still finds it
    expect(new UnpostedEnvelopes(new StorageService(store), () => "u_me").list(group)).toEqual([
      { id: "re0", blessing: "旧的", total: "¥9.00" },
    ]);
    // posted: gone from both keys, never offered again
    kept.drop(group, "re0");
    expect(kept.list(group)).toEqual([]);
    expect(new UnpostedEnvelopes(new StorageService(store), () => "u_me").list(group)).toEqual([]);
  });
});

describe("the sends of a kept envelope's message", () => {
  const group = { channelId: "g_team", channelType: 2 };
  const keptIn = (store: MemoryStore) =>
    new UnpostedEnvelopes(new StorageService(store), () => "u_me");
  const form = { ...emptySendForm("cur_cny"), password: "123456", amount: "3", count: "2" };

  it("are remembered from the moment they are queued; a refused one is forgotten, a taken one drops the envelope", async () => {
    const kept = keptIn(new MemoryStore());
    const deps = (answer: "taken" | "refused", seen: unknown[]) => ({
      sendRedEnvelope: async () => ({ id: "re1" }) as RedEnvelope,
      post: async (
        _: MessageRedPacket,
        queued: (p: { clientSeq: number; clientMsgNo: string }) => void,
      ) => {
        queued({ clientSeq: 4, clientMsgNo: "cm-4" });
        seen.push(kept.get(group, "re1")?.posts);
        if (answer === "refused") throw new NotPosted(15);
      },
      keep: (e: PaidEnvelope) => kept.keep(group, { ...e, total: "¥6.00" }),
      notePost: (id: string, p: { clientSeq: number; clientMsgNo: string }) =>
        kept.notePost(group, id, p),
      forgetPost: (id: string, no: string) => kept.forgetPost(group, id, no),
      drop: (id: string) => kept.drop(group, id),
    });
    const seen: unknown[] = [];
    expect((await sendRedEnvelope(form, group, deps("refused", seen))).kind).toBe("unposted");
    expect(seen).toEqual([[{ clientSeq: 4, clientMsgNo: "cm-4" }]]);
    expect(kept.list(group)).toEqual([
      { id: "re1", blessing: "恭喜发财，大吉大利", total: "¥6.00" },
    ]);
    const paid = { id: "re1", blessing: "恭喜发财，大吉大利" };
    expect((await sendRedEnvelope(form, group, deps("taken", seen), paid)).kind).toBe("sent");
    expect(kept.list(group)).toEqual([]);
  });

  it("are kept once each, the newest few, and only for an envelope that is kept", () => {
    const store = new MemoryStore();
    const kept = keptIn(store);
    kept.notePost(group, "reX", { clientSeq: 1, clientMsgNo: "cm-1" });
    expect(kept.get(group, "reX")).toBeUndefined();
    kept.keep(group, { id: "re1", blessing: "", total: "" });
    for (let seq = 1; seq <= 7; seq++)
      kept.notePost(group, "re1", { clientSeq: seq, clientMsgNo: `cm-${seq}` });
    kept.notePost(group, "re1", { clientSeq: 9, clientMsgNo: "cm-7" });
    kept.forgetPost(group, "re1", "cm-5");
    expect(
      keptIn(store)
        .get(group, "re1")
        ?.posts?.map((p) => p.clientMsgNo),
    ).toEqual(["cm-3", "cm-4", "cm-6", "cm-7"]);
    // what no run wrote is not a send
    const key = StorageKeys.unpostedRedEnvelope("u_me", 2, "g_team", "re1");
    store.setItem(
      key,
      JSON.stringify({
        id: "re1",
        blessing: "",
        total: "",
        posts: [{ clientSeq: "1", clientMsgNo: "a" }, 7, { clientSeq: 2, clientMsgNo: "" }],
      }),
    );
    expect(keptIn(store).get(group, "re1")).toEqual({ id: "re1", blessing: "", total: "" });
  });

  it("is looked for on the service only for a send whose answer never came", async () => {
    const numbered = (fields: Partial<Message>) =>
      Object.assign(new Message(), { messageSeq: 9, messageID: "m9", fromUID: "u_me", ...fields });
    const servicePage = vi.fn(async () => [
      numbered({ clientMsgNo: "cm-x", content: new MessageRedPacket("re1", "") }),
    ]);
    const sources = { storedRows: async () => [], servicePage };
    const envelope = { id: "re1", blessing: "", total: "" };
    expect(await cardPosted(envelope, "u_me", sources)).toBe(false);
    expect(servicePage).not.toHaveBeenCalled();
    const sent = { ...envelope, posts: [{ clientSeq: 2, clientMsgNo: "cm-2" }] };
    expect(await cardPosted(sent, "u_me", sources)).toBe(true);
    // its own send, numbered; a deleted card, or one not numbered, is not there
    const pages: [Message[], boolean][] = [
      [[numbered({ clientMsgNo: "cm-2" })], true],
      [
        [
          numbered({
            clientMsgNo: "cm-x",
            content: new MessageRedPacket("re1", ""),
            isDeleted: true,
          }),
        ],
        false,
      ],
      [[numbered({ clientMsgNo: "cm-2", messageSeq: 0 })], false],
      // a member's card with its id, or a member's message under its send's number
      [[numbered({ fromUID: "u_bob", content: new MessageRedPacket("re1", "") })], false],
      [[numbered({ fromUID: "u_bob", clientMsgNo: "cm-2" })], false],
    ];
    for (const [page, posted] of pages) {
      const only = { storedRows: async () => [], servicePage: async () => page };
      expect(await cardPosted(sent, "u_me", only)).toBe(posted);
    }
    // neither answers: offered as kept
    const down = () => Promise.reject(new Error("offline"));
    expect(await cardPosted(sent, "u_me", { storedRows: down, servicePage: down })).toBe(false);
  });

  it("is looked for back to its payment, past the newest pages, a bounded number of pages", async () => {
    const paidAt = 1_000_000_000_000;
    const envelope = {
      id: "re1",
      blessing: "",
      total: "",
      posts: [{ clientSeq: 2, clientMsgNo: "cm-2" }],
    };
    // the service's channel: 1100 messages, one a second since the payment; the card is the
    // 101st, on the tenth page from the newest
    const channel = Array.from({ length: 1100 }, (_, i) =>
      Object.assign(new Message(), {
        messageSeq: i + 1,
        messageID: `m${i + 1}`,
        fromUID: "u_bob",
        timestamp: paidAt / 1000 + i + 1,
      }),
    );
    const card = channel[100] as Message;
    Object.assign(card, { fromUID: "u_me", clientMsgNo: "cm-2" });
    const asked: number[] = [];
    const servicePage = async (below: number) => {
      asked.push(below);
      const top = below > 0 ? below - 1 : channel.length;
      return channel.slice(Math.max(0, top - 100), top).reverse();
    };
    const newestFirst = channel
      .map((m) => ({
        sender_id: m.fromUID,
        client_msg_no: null,
        message_seq: m.messageSeq,
        payload: m === card ? '{"type":9,"redpacket_no":"re1"}' : null,
        created_at: m.timestamp,
      }))
      .reverse();
    const storedRows = async (offset: number) => newestFirst.slice(offset, offset + 200);
    const nothingStored = { storedRows: async () => [], servicePage };
    expect(await cardPosted(envelope, "u_me", nothingStored, paidAt)).toBe(true);
    expect(asked.length).toBe(10);
    // the store, read back to the payment, finds it as well
    const offline = { storedRows, servicePage: () => Promise.reject(new Error("offline")) };
    expect(await cardPosted(envelope, "u_me", offline, paidAt)).toBe(true);
    // messages older than the payment (with an hour's leeway for the clocks) end the looking
    asked.length = 0;
    expect(await cardPosted(envelope, "u_me", nothingStored, paidAt + 2 * 3600_000)).toBe(false);
    expect(asked.length).toBe(1);
    // further back than the pages looked through: offered, as when the card is not there
    Object.assign(card, { clientMsgNo: "cm-x" });
    Object.assign(channel[99] as Message, { fromUID: "u_me", clientMsgNo: "cm-2" });
    asked.length = 0;
    expect(await cardPosted(envelope, "u_me", nothingStored, paidAt)).toBe(false);
    expect(asked.length).toBe(10);
  });

  it.each([
    [
      "its own send as the service numbered it",
      { sender_id: "u_me", client_msg_no: "cm-1", message_seq: 8, payload: null },
      true,
    ],
    [
      "its own send not yet numbered",
      { sender_id: "u_me", client_msg_no: "cm-1", message_seq: null, payload: null },
      false,
    ],
    [
      "its own send numbered 0",
      { sender_id: "u_me", client_msg_no: "cm-1", message_seq: 0, payload: null },
      false,
    ],
    [
      "a card with its id",
      {
        sender_id: "u_me",
        client_msg_no: "cm-9",
        message_seq: 8,
        payload: '{"type":9,"redpacket_no":"re1"}',
      },
      true,
    ],
    [
      "a card of an older client with its id",
      {
        sender_id: "u_me",
        client_msg_no: null,
        message_seq: 8,
        payload: '{"type":9,"red_packet_id":"re1"}',
      },
      true,
    ],
    [
      "a card with its id, not yet numbered",
      {
        sender_id: "u_me",
        client_msg_no: "cm-9",
        message_seq: null,
        payload: '{"type":9,"redpacket_no":"re1"}',
      },
      false,
    ],
    [
      "a card of another envelope",
      {
        sender_id: "u_me",
        client_msg_no: "cm-9",
        message_seq: 8,
        payload: '{"type":9,"redpacket_no":"re11"}',
      },
      false,
    ],
    [
      "a card whose redpacket_no is empty",
      {
        sender_id: "u_me",
        client_msg_no: "cm-9",
        message_seq: 8,
        payload: '{"type":9,"redpacket_no":"","red_packet_id":"re1"}',
      },
      false,
    ],
    [
      "a text naming the id",
      {
        sender_id: "u_me",
        client_msg_no: "cm-9",
        message_seq: 8,
        payload: '{"type":1,"content":"re1","redpacket_no":"re1"}',
      },
      false,
    ],
    [
      "a member's card with its id",
      {
        sender_id: "u_bob",
        client_msg_no: "cm-9",
        message_seq: 8,
        payload: '{"type":9,"redpacket_no":"re1"}',
      },
      false,
    ],
    [
      "a member's message under its send's number",
      { sender_id: "u_bob", client_msg_no: "cm-1", message_seq: 8, payload: null },
      false,
    ],
    [
      "a payload that is no JSON",
      {
        sender_id: "u_me",
        client_msg_no: "cm-9",
        message_seq: 8,
        payload: '{"type":9,"redpacket_no":"re1"',
      },
      false,
    ],
  ])("the store holding %s says it is posted: %s", (_, row, posted) => {
    const envelope = {
      id: "re1",
      blessing: "",
      total: "",
      posts: [{ clientSeq: 3, clientMsgNo: "cm-1" }],
    };
    expect(postedIn([row], envelope, "u_me")).toBe(posted);
  });
});

describe("a kept envelope no longer owed a post", () => {
  const group = { channelId: "g_team", channelType: 2 };
  const record = (change: Partial<RedEnvelope>): RedEnvelope => ({
    senderId: "u_me",
    redEnvelopeState: "Active",
    totalCount: 3,
    remainingCount: 3,
    totalAmount: 6,
    redEnvelopeClaims: [],
    ...change,
  });

  it.each([
    ["open and unclaimed", record({}), true],
    ["expired", record({ redEnvelopeState: "Expired" }), false],
    [
      "claimed once",
      record({
        remainingCount: 2,
        redEnvelopeClaims: [{ id: "c", receiverId: "u_bob", amount: 2 }],
      }),
      false,
    ],
    ["short of shares without a claim listed", record({ remainingCount: 2 }), false],
    ["run out", record({ remainingCount: 0 }), false],
    [
      "counted in texts, one claimed",
      record({ remainingCount: "2", totalCount: "3" } as never),
      false,
    ],
    ["without its counts", record({ remainingCount: null, totalCount: undefined } as never), true],
    ["not described", undefined, true],
  ])("the service's record %s leaves it owed: %s", (_, envelope, owed) => {
    expect(owedByService(envelope)).toBe(owed);
  });

  function watched() {
    const store = new MemoryStore();
    const kept = new UnpostedEnvelopes(new StorageService(store), () => "u_me");
    kept.keep(group, { id: "re1", blessing: "", total: "¥1.00" });
    return { kept, watch: new EnvelopePostWatch(kept, () => "u_me") };
  }
  const card = (id: string, fields: Partial<Message>) =>
    Object.assign(new Message(), {
      channel: new Channel("g_team", 2),
      fromUID: "u_me",
      content: new MessageRedPacket(id, ""),
      ...fields,
    });

  it("is dropped when the service takes any send of its card, the chat's resend among them", () => {
    const { kept, watch } = watched();
    watch.onMessage(card("re1", { clientSeq: 21, clientMsgNo: "cm-21" }));
    expect(kept.get(group, "re1")?.posts).toEqual([{ clientSeq: 21, clientMsgNo: "cm-21" }]);
    watch.onAck({ clientSeq: 20, reasonCode: 1 });
    expect(kept.get(group, "re1")).toBeDefined();
    watch.onAck({ clientSeq: 21, reasonCode: 1 });
    expect(kept.list(group)).toEqual([]);
  });

  it("stays, and is offered again, when the service refuses the send", () => {
    const { kept, watch } = watched();
    watch.onMessage(card("re1", { clientSeq: 22, clientMsgNo: "cm-22" }));
    watch.onAck({ clientSeq: 22, reasonCode: 15 });
    expect(kept.list(group)).toEqual([{ id: "re1", blessing: "", total: "¥1.00" }]);
  });

  it("is dropped when the service delivers the user's card of it; other messages leave it", () => {
    const { kept, watch } = watched();
    watch.onMessage(card("re2", { clientSeq: 23, clientMsgNo: "cm-23" }));
    watch.onMessage(card("re1", { fromUID: "u_bob", clientSeq: 24, clientMsgNo: "cm-24" }));
    watch.onMessage(
      Object.assign(card("re1", { messageID: "m1", messageSeq: 5 }), {
        channel: new Channel("g_other", 2),
      }),
    );
    // a member's card carrying the envelope's id (echoed, or guessed) is not the user's post
    watch.onMessage(card("re1", { fromUID: "u_bob", messageID: "m2", messageSeq: 6 }));
    watch.onMessage(card("re1", { fromUID: "", messageID: "m3", messageSeq: 7 }));
    watch.onAck({ clientSeq: 23, reasonCode: 1 });
    watch.onAck({ clientSeq: 24, reasonCode: 1 });
    expect(kept.get(group, "re1")).toEqual({ id: "re1", blessing: "", total: "¥1.00" });
    // the user's own card, sent from another device
    watch.onMessage(card("re1", { messageID: "m4", messageSeq: 8 }));
    expect(kept.list(group)).toEqual([]);
  });
});

describe("a post counted once the service took it", () => {
  function hub() {
    const listeners = new Set<(ack: SendAck) => void>();
    return {
      acks: (l: (ack: SendAck) => void) => {
        listeners.add(l);
        return () => void listeners.delete(l);
      },
      ack: (clientSeq: number, reasonCode: number) =>
        [...listeners].forEach((l) => l({ clientSeq, reasonCode })),
      size: () => listeners.size,
    };
  }
  const sent = (clientSeq: number) => Object.assign(new Message(), { clientSeq });

  it.each([
    ["taken", 1, true],
    ["refused", 15, false],
  ])("%s: the acknowledgement of its own send decides", async (_, code, posted) => {
    const h = hub();
    const done = postConfirmed(async () => sent(7), h.acks);
    await Promise.resolve();
    h.ack(6, 2); // another send's
    h.ack(7, code);
    if (posted) await expect(done).resolves.toBeUndefined();
    else await expect(done).rejects.toBeInstanceOf(NotPosted);
    expect(h.size()).toBe(0);
  });

  it("tells the send's numbers once it is queued, before the answer; not when the answer came first", async () => {
    const h = hub();
    const queued = vi.fn();
    const message = Object.assign(new Message(), { clientSeq: 5, clientMsgNo: "cm-5" });
    const done = postConfirmed(async () => message, h.acks, queued);
    await new Promise((r) => setTimeout(r, 0));
    expect(queued).toHaveBeenCalledWith({ clientSeq: 5, clientMsgNo: "cm-5" });
    h.ack(5, 1);
    await done;
    const early = vi.fn();
    await postConfirmed(
      async () => {
        h.ack(6, 1);
        return Object.assign(new Message(), { clientSeq: 6, clientMsgNo: "cm-6" });
      },
      h.acks,
      early,
    );
    expect(early).not.toHaveBeenCalled();
  });

  it("an acknowledgement before the send answered counts", async () => {
    const h = hub();
    await expect(
      postConfirmed(async () => {
        h.ack(9, 1);
        return sent(9);
      }, h.acks),
    ).resolves.toBeUndefined();
  });

  it("waits while the service has not answered", async () => {
    const h = hub();
    let settled = false;
    void postConfirmed(async () => sent(3), h.acks).finally(() => (settled = true));
    await new Promise((r) => setTimeout(r, 10));
    expect(settled).toBe(false);
    h.ack(3, 1);
    await new Promise((r) => setTimeout(r, 0));
    expect(settled).toBe(true);
  });
});

describe("the red-envelope dialog", () => {
  const base: RedEnvelope = {
    senderId: "u_alice",
    description: "",
    redEnvelopeState: "Active",
    totalCount: 3,
    remainingCount: 3,
    totalAmount: 6,
    redEnvelopeClaims: [],
  };
  const claims = (...uids: string[]) =>
    uids.map((u, i) => ({ id: `c${i}`, receiverId: u, amount: 2 }));

  it.each([
    [
      "finished, not claimed",
      { remainingCount: 0, redEnvelopeClaims: claims("u_bob", "u_carol", "u_dave") },
      "u_erin",
      "已领完",
      false,
    ],
    [
      "finished and expired",
      { remainingCount: 0, redEnvelopeState: "Expired" },
      "u_bob",
      "已过期",
      false,
    ],
    ["expired", { redEnvelopeState: "Expired" }, "u_bob", "已过期", false],
    [
      "claimed by me",
      { remainingCount: 2, redEnvelopeClaims: claims("u_bob") },
      "u_bob",
      "已领取",
      false,
    ],
    ["my own, unclaimed", {}, "u_alice", "已领 0/3 个", true],
    [
      "my own, one claimed",
      { remainingCount: 2, redEnvelopeClaims: claims("u_bob") },
      "u_alice",
      "已领 1/3 个",
      true,
    ],
    ["someone else's, open", {}, "u_bob", undefined, true],
  ])("%s", (_name, change, uid, chip, canClaim) => {
    const view = envelopeView({ ...base, ...change } as RedEnvelope, uid);
    expect([view.chip, view.canClaim]).toEqual([chip, canClaim]);
  });

  it("names the claimers, shows the claimed amount, header and footer", () => {
    const envelope = {
      ...base,
      remainingCount: 1,
      redEnvelopeClaims: claims("u_bob", "u_alice_with_a_long_id"),
    };
    const view = envelopeView(envelope, "u_bob", 2);
    expect(view).toMatchObject({
      header: "红包",
      blessing: "恭喜发财，大吉大利",
      claimed: "2.00",
      chip: undefined,
      canClaim: false,
      claimsTitle: "已领取 2/3 个",
      footer: "共 3 个，总计 6.00 元",
    });
    expect(view.claims.map((c) => [c.name, c.amount])).toEqual([
      ["你", "2.00 元"],
      ["u_alice_", "2.00 元"],
    ]);
    expect(envelopeView({ ...base, description: "周五快乐" }, "u_alice")).toMatchObject({
      header: "你发出的红包",
      blessing: "周五快乐",
      claimsTitle: undefined,
    });
  });

  it("loads and claims with the dialog's texts", async () => {
    expect(await loadRedEnvelope("", vi.fn())).toEqual({ kind: "failed", error: "红包ID无效" });
    expect(await loadRedEnvelope("r", () => Promise.reject(new Error("")))).toEqual({
      kind: "failed",
      error: "加载失败",
    });
    const claimed = await claimRedEnvelope("r", async () => ({
      id: "c",
      receiverId: "u",
      amount: 1.5,
    }));
    expect(claimed.kind === "claimed" && claimed.amount.toFixed()).toBe("1.5");
    // a share as text keeps every digit
    const exact = await claimRedEnvelope("r", async () => ({
      id: "c",
      receiverId: "u",
      amount: "12345678901234567.89" as unknown as number,
    }));
    expect(exact.kind === "claimed" && exact.amount.toFixed()).toBe("12345678901234567.89");
    expect(
      await claimRedEnvelope("r", () => Promise.reject(new WalletError("红包已领完"))),
    ).toEqual({ kind: "failed", error: "红包已领完" });
    expect(await claimRedEnvelope("r", () => Promise.reject(new Error("")))).toEqual({
      kind: "failed",
      error: "领取失败",
    });
  });
});
