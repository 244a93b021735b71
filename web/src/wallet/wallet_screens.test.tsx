// @vitest-environment jsdom
// The wallet's screens over a fake payment API: the password gate's three outcomes, the toolbar
// only in groups with the send dialog's group form, a red envelope from another client opening
// the right envelope, and an insufficient balance that keeps the form.

import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import type { ReactNode } from "react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import type { CellContext, ConversationContext } from "../chat";
import { MessageWrap } from "../data/message_wrap";
import type { WrapContext } from "../data/wrap_context";
import { Channel } from "../im/model/channel";
import {
  MessageContentManager,
  registerAppContents,
  registerBuiltinContents,
} from "../im/model/content_manager";
import { Message } from "../im/model/message";
import { RedPacketCell } from "./RedPacketCell";
import { RedPacketToolbar } from "./RedPacketToolbar";
import { TransactionList } from "./TransactionList";
import type { RedEnvelope, Wallet, WalletApi } from "./wallet_api";
import { UNPOSTED } from "./red_envelope_flow";
import { WalletError } from "./wallet_fetch";
import { WalletModal } from "./WalletModal";
import { WalletServicesContext, type WalletServices } from "./wallet_services";
import { StorageService } from "../storage";
import { MemoryStore } from "../storage/testing/memory_store";
import type { SendAck, SendAcks } from "./confirmed_post";
import { cardPosted, type StoredMessage } from "./posted_card";
import { UnpostedEnvelopes, type EnvelopePost } from "./unposted_envelopes";

const cny: Wallet = {
  id: "w1",
  currency: { id: "cur_cny", name: "人民币", shortName: "CNY", symbol: "¥" },
  balance: 10,
  frozenBalance: 0,
  totalRecharge: 0,
  totalWithdraw: 0,
};

function fakeApi(over: Partial<WalletApi> = {}): WalletApi {
  const none = () => Promise.reject(new Error("not in this test"));
  return {
    getWallets: vi.fn(async () => [cny]),
    getCurrencies: vi.fn(async () => [cny.currency]),
    getTrades: vi.fn(async () => ({ items: [], totalCount: 0 })),
    transfer: vi.fn(none),
    recharge: vi.fn(none),
    withdraw: vi.fn(none),
    getTradeProviderCurrencies: vi.fn(async () => []),
    hasPaymentPassword: vi.fn(async () => true),
    getTransferFeeRate: vi.fn(async () => 0),
    getRedEnvelope: vi.fn(none),
    sendRedEnvelope: vi.fn(none),
    claimRedEnvelope: vi.fn(none),
    ...over,
  };
}

/** The IM client's sends on their way and their acknowledgements, as the tests give them. */
function ackHub() {
  const listeners = new Set<(ack: SendAck) => void>();
  const pending = new Map<number, string>();
  return {
    acks: ((listener) => {
      listeners.add(listener);
      return () => void listeners.delete(listener);
    }) as SendAcks,
    queue: (message: Message) => pending.set(message.clientSeq ?? 0, message.clientMsgNo),
    pending: (post: EnvelopePost) => pending.get(post.clientSeq) === post.clientMsgNo,
    ack: (clientSeq: number, reasonCode = 1) => {
      pending.delete(clientSeq);
      [...listeners].forEach((l) => l({ clientSeq, reasonCode }));
    },
  };
}

/** Local storage, the store's messages and the IM link shared by the dialogs of one test. */
let storage = new MemoryStore();
let storedRows: StoredMessage[] = [];
let servicePage: Message[] = [];
let hub = ackHub();
beforeEach(() => {
  storage = new MemoryStore();
  storedRows = [];
  servicePage = [];
  hub = ackHub();
});

let nextSeq = 0;
const queued = () => {
  const message = Object.assign(new Message(), {
    clientSeq: ++nextSeq,
    clientMsgNo: `cmn-${nextSeq}`,
  });
  hub.queue(message);
  return message;
};
/** A send the service takes (reason 1) or refuses, acknowledged right after it is queued. */
const sendAnswered = (reasonCode = 1) =>
  vi.fn(async () => {
    const message = queued();
    setTimeout(() => hub.ack(message.clientSeq ?? 0, reasonCode), 0);
    return message;
  });
/** A send that waits on the link: no answer until the test gives it. */
const sendUnanswered = () => vi.fn(async () => queued());

/** The kept envelopes as a window's own object over the test's local storage sees them. */
const keptOver = () => new UnpostedEnvelopes(new StorageService(storage), () => "u_me");

function withServices(api: WalletApi, node: ReactNode, unposted = keptOver()) {
  const services: WalletServices = {
    api,
    uid: () => "u_me",
    avatarURL: (u) => `a/${u}`,
    unposted,
    sendAcks: hub.acks,
    postPending: (post) => hub.pending(post),
    cardPosted: (_, envelope) =>
      cardPosted(envelope, "u_me", {
        storedRows: async () => storedRows,
        servicePage: async () => servicePage,
      }),
  };
  return <WalletServicesContext.Provider value={services}>{node}</WalletServicesContext.Provider>;
}

describe("the wallet dialog's password check", () => {
  it("says where to set a missing password, and closes on 我知道了", async () => {
    const onOpenChange = vi.fn();
    const api = fakeApi({ hasPaymentPassword: vi.fn(async () => false) });
    render(withServices(api, <WalletModal open onOpenChange={onOpenChange} />));
    expect(await screen.findByText("未设置支付密码")).toBeInTheDocument();
    expect(screen.getByText("为保障资产安全，请先在手机 APP 中设置支付密码")).toBeInTheDocument();
    expect(screen.getByText("打开手机 APP → 我的 → 钱包设置")).toBeInTheDocument();
    fireEvent.click(screen.getByText("我知道了"));
    expect(onOpenChange).toHaveBeenCalledWith(false);
    expect(api.getWallets).not.toHaveBeenCalled();
  });

  it("offers 重试 after a failed check, then shows the tabs", async () => {
    const has = vi.fn().mockRejectedValueOnce(new Error("offline")).mockResolvedValue(true);
    const api = fakeApi({ hasPaymentPassword: has });
    render(withServices(api, <WalletModal open onOpenChange={() => {}} />));
    expect(await screen.findByText("加载失败")).toBeInTheDocument();
    expect(screen.getByText("无法获取钱包信息，请检查网络或稍后重试")).toBeInTheDocument();
    fireEvent.click(screen.getByText("重试"));
    await waitFor(() =>
      expect(screen.getAllByRole("tab").map((t) => t.textContent)).toEqual([
        "总览",
        "明细",
        "充值",
        "提现",
        "转账",
      ]),
    );
    expect(screen.getByRole("tab", { name: "总览" })).toHaveAttribute("aria-selected", "true");
    expect(await screen.findByText("¥10.00")).toBeInTheDocument();
  });
});

function conversationContext(
  channel: Channel,
  sendMessage: (...args: never[]) => Promise<Message> = vi.fn(async () => new Message()),
) {
  return { channel: () => channel, sendMessage } as unknown as ConversationContext;
}

describe("the transactions tab", () => {
  it("shows a failed first page in place of the spinner, and loads it again on 重试", async () => {
    const getTrades = vi
      .fn<WalletApi["getTrades"]>()
      .mockRejectedValueOnce(new WalletError("服务暂不可用"))
      .mockResolvedValueOnce({
        items: [
          {
            id: "t1",
            flowType: "In",
            tradeTypeName: "充值",
            creationTime: "2026-12-17T08:00:00Z",
            amount: "12.5",
            currencyId: "cur_cny",
          },
        ],
        totalCount: 1,
      });
    render(withServices(fakeApi({ getTrades }), <TransactionList wallets={[cny]} />));
    expect(await screen.findByTestId("trade-failure")).toHaveTextContent("服务暂不可用");
    fireEvent.click(screen.getByText("重试"));
    expect(await screen.findByTestId("trade-row")).toHaveTextContent("+¥12.50");
    expect(screen.queryByTestId("trade-failure")).toBeNull();
    expect(getTrades).toHaveBeenCalledTimes(2);
  });

  it("keeps the page shown and the way back when a later page fails, beside 重试", async () => {
    // 45 trades on three pages; the second fails once
    const trade = (i: number) => ({
      id: `t${i}`,
      flowType: "In",
      tradeTypeName: `第 ${i} 笔`,
      creationTime: "2026-12-17T08:00:00Z",
      amount: "1",
      currencyId: "cur_cny",
    });
    const answers = new Map<number, number>();
    const getTrades = vi.fn<WalletApi["getTrades"]>(async ({ Skip, Limit }) => {
      const asked = (answers.get(Skip) ?? 0) + 1;
      answers.set(Skip, asked);
      if (Skip === 20 && asked === 1) throw new WalletError("服务暂不可用");
      const items = Array.from({ length: Math.min(Limit, 45 - Skip) }, (_, i) => trade(Skip + i));
      return { items, totalCount: 45 };
    });
    render(withServices(fakeApi({ getTrades }), <TransactionList wallets={[cny]} />));
    const firstRow = async () => (await screen.findAllByTestId("trade-row"))[0];
    expect(await firstRow()).toHaveTextContent("第 0 笔");
    fireEvent.click(screen.getByTitle("下一页"));
    expect(await screen.findByTestId("trade-failure")).toHaveTextContent("服务暂不可用");
    expect(screen.getAllByTestId("trade-row")).toHaveLength(20);
    expect(await firstRow()).toHaveTextContent("第 0 笔");
    expect(screen.getByText("重试")).toBeInTheDocument();
    expect(screen.getByTestId("trade-pager")).toHaveTextContent("2 / 3");
    // back: the first page again, without the failure
    fireEvent.click(screen.getByTitle("上一页"));
    await waitFor(() => expect(screen.queryByTestId("trade-failure")).toBeNull());
    expect(screen.getByTestId("trade-pager")).toHaveTextContent("1 / 3");
    expect(await firstRow()).toHaveTextContent("第 0 笔");
    // forward again: asked once more, the second page loads
    fireEvent.click(screen.getByTitle("下一页"));
    await waitFor(async () => expect(await firstRow()).toHaveTextContent("第 20 笔"));
    expect(screen.queryByTestId("trade-failure")).toBeNull();
  });

  it("loads a failed later page again on 重试", async () => {
    const trade = (id: string, amount: string) => ({
      id,
      flowType: "Out",
      tradeTypeName: "转账",
      creationTime: "2026-12-17T08:00:00Z",
      amount,
      currencyId: "cur_cny",
    });
    const getTrades = vi
      .fn<WalletApi["getTrades"]>()
      .mockResolvedValueOnce({ items: [trade("t1", "-1")], totalCount: 30 })
      .mockRejectedValueOnce(new WalletError("服务暂不可用"))
      .mockResolvedValueOnce({ items: [trade("t21", "-3")], totalCount: 30 });
    render(withServices(fakeApi({ getTrades }), <TransactionList wallets={[cny]} />));
    fireEvent.click(await screen.findByTitle("下一页"));
    fireEvent.click(await screen.findByText("重试"));
    await waitFor(() => expect(screen.getByTestId("trade-row")).toHaveTextContent("-¥3.00"));
    expect(screen.queryByTestId("trade-failure")).toBeNull();
    expect(getTrades).toHaveBeenLastCalledWith({ Skip: 20, Limit: 20 });
  });
});

describe("the red-envelope toolbar button", () => {
  it("shows nothing in a person chat", () => {
    const { container } = render(
      withServices(
        fakeApi(),
        <RedPacketToolbar conversationContext={conversationContext(new Channel("u_bob", 1))} />,
      ),
    );
    expect(container).toBeEmptyDOMElement();
  });

  it("opens the group form; a refused payment keeps the form and sends no message", async () => {
    const sendMessage = vi.fn(async () => new Message());
    const sendRedEnvelope = vi.fn(async () => {
      throw new WalletError("CNY 余额不足，需要 6，当前可用 1");
    });
    render(
      withServices(
        fakeApi({ sendRedEnvelope }),
        <RedPacketToolbar
          conversationContext={conversationContext(new Channel("g_team", 2), sendMessage)}
        />,
      ),
    );
    fireEvent.click(screen.getByTitle("发红包"));
    expect(await screen.findByText("群红包")).toBeInTheDocument();
    expect(await screen.findByText("普通红包")).toBeInTheDocument();
    expect(screen.getByText("拼手气红包")).toBeInTheDocument();
    expect(
      await screen.findByRole("option", { name: "人民币 - 余额: ¥10.00" }),
    ).toBeInTheDocument();
    expect(screen.getByText("单个金额")).toBeInTheDocument();
    fireEvent.change(screen.getByTestId("redpacket-count"), { target: { value: "2" } });
    fireEvent.change(screen.getByTestId("redpacket-amount"), { target: { value: "3.00" } });
    fireEvent.change(screen.getByTestId("redpacket-password"), { target: { value: "123456" } });
    expect(screen.getByTestId("redpacket-total")).toHaveTextContent("¥6.00");
    await act(async () => fireEvent.click(screen.getByText("塞钱进红包")));
    expect(sendRedEnvelope).toHaveBeenCalledWith(
      expect.objectContaining({ totalAmount: 6, totalCount: 2 }),
    );
    expect(await screen.findByText("CNY 余额不足，需要 6，当前可用 1")).toBeInTheDocument();
    expect(screen.getByTestId("redpacket-amount")).toHaveValue(3);
    expect(sendMessage).not.toHaveBeenCalled();
  });
});

describe("the send dialog", () => {
  /** Opens the group's dialog and waits for what it shows first: the offer or the form. */
  async function openDialog(api: WalletApi, sendMessage: () => Promise<Message>) {
    render(
      withServices(
        api,
        <RedPacketToolbar
          conversationContext={conversationContext(new Channel("g_team", 2), sendMessage)}
        />,
      ),
    );
    fireEvent.click(screen.getByTitle("发红包"));
    await waitFor(() =>
      expect(
        screen.queryByTestId("redpacket-unposted") ??
          screen.queryByRole("option", { name: "人民币 - 余额: ¥10.00" }),
      ).not.toBeNull(),
    );
  }

  async function openGroupForm(api: WalletApi, sendMessage: () => Promise<Message>) {
    await openDialog(api, sendMessage);
    await screen.findByRole("option", { name: "人民币 - 余额: ¥10.00" });
    fireEvent.change(screen.getByTestId("redpacket-password"), { target: { value: "123456" } });
  }

  const group = { channelId: "g_team", channelType: 2 };
  const active = vi.fn(async () => ({ redEnvelopeState: "Active" }) as RedEnvelope);
  const shownKept = () =>
    screen.queryAllByTestId("redpacket-kept").map((row) => row.dataset.envelope);

  const redpacketNos = (send: { mock: { calls: unknown[][] } }) =>
    send.mock.calls.map((call) => (call[0] as { redpacketNo?: string }).redpacketNo);

  it("pays an envelope once: a refused message is kept past the dialog and posted from the next", async () => {
    const sendRedEnvelope = vi.fn(async () => ({ id: "re9" }) as RedEnvelope);
    const getRedEnvelope = vi.fn(async () => ({ redEnvelopeState: "Active" }) as RedEnvelope);
    const refused = sendAnswered(15);
    const api = fakeApi({ sendRedEnvelope, getRedEnvelope });
    await openGroupForm(api, refused);
    fireEvent.change(screen.getByTestId("redpacket-amount"), { target: { value: "3" } });
    await act(async () => fireEvent.click(screen.getByText("塞钱进红包")));
    expect(await screen.findByText(UNPOSTED)).toBeInTheDocument();
    expect(screen.getByTestId("redpacket-unposted")).toHaveTextContent("¥3.00");
    // ✕ asks first and says what becomes of the money; closing keeps the envelope
    fireEvent.click(screen.getByLabelText("关闭"));
    expect(screen.getByTestId("redpacket-close-question")).toHaveTextContent(
      "金额会在红包过期后退回钱包",
    );
    fireEvent.click(screen.getByText("继续发送"));
    expect(screen.getByTestId("redpacket-unposted")).toBeInTheDocument();
    fireEvent.click(screen.getByLabelText("关闭"));
    fireEvent.click(screen.getByTestId("redpacket-close-anyway"));
    await waitFor(() => expect(screen.queryByTestId("redpacket-send")).toBeNull());
    cleanup();

    // another conversation's toolbar (the screen is mounted again) in the same channel
    const taken = sendAnswered();
    render(
      withServices(
        api,
        <RedPacketToolbar
          conversationContext={conversationContext(new Channel("g_team", 2), taken)}
        />,
      ),
    );
    fireEvent.click(screen.getByTitle("发红包"));
    const offer = await screen.findByTestId("redpacket-unposted");
    expect(offer).toHaveTextContent("¥3.00");
    expect(offer).toHaveTextContent("恭喜发财，大吉大利");
    expect(screen.queryByTestId("redpacket-amount")).toBeNull();
    await act(async () => fireEvent.click(screen.getByText("发出红包")));
    await waitFor(() => expect(screen.queryByTestId("redpacket-send")).toBeNull());
    expect(sendRedEnvelope).toHaveBeenCalledTimes(1);
    expect([...redpacketNos(refused), ...redpacketNos(taken)]).toEqual(["re9", "re9"]);
    expect(getRedEnvelope).toHaveBeenCalledWith("re9");
    // posted: the next opening is the form again, and closing it asks nothing
    fireEvent.click(screen.getByTitle("发红包"));
    expect(await screen.findByTestId("redpacket-amount")).toBeInTheDocument();
    fireEvent.click(screen.getByLabelText("关闭"));
    await waitFor(() => expect(screen.queryByTestId("redpacket-send")).toBeNull());
  });

  it("an envelope kept for a channel that has expired meanwhile is not offered", async () => {
    keptOver().keep(group, { id: "re5", blessing: "x", total: "¥1.00" });
    const getRedEnvelope = vi.fn(async () => ({ redEnvelopeState: "Expired" }) as RedEnvelope);
    await openGroupForm(fakeApi({ getRedEnvelope }), sendAnswered());
    expect(screen.queryByTestId("redpacket-unposted")).toBeNull();
    expect(keptOver().list(group)).toEqual([]);
  });

  it.each([
    [
      "claimed by a member",
      { remainingCount: 1, redEnvelopeClaims: [{ id: "c", receiverId: "u_bob", amount: 1 }] },
    ],
    ["run out", { remainingCount: 0 }],
  ])(
    "an envelope kept for a channel that the service shows %s is not offered",
    async (_, change) => {
      keptOver().keep(group, { id: "re6", blessing: "x", total: "¥2.00" });
      const getRedEnvelope = vi.fn(
        async () => ({ redEnvelopeState: "Active", totalCount: 2, ...change }) as RedEnvelope,
      );
      await openGroupForm(fakeApi({ getRedEnvelope }), sendAnswered());
      expect(screen.queryByTestId("redpacket-unposted")).toBeNull();
      expect(keptOver().list(group)).toEqual([]);
    },
  );

  it("asks before closing on a payment still out, and offers what it paid before any new payment", async () => {
    let answerFirst: (envelope: RedEnvelope) => void = () => {};
    const sendRedEnvelope = vi
      .fn<WalletApi["sendRedEnvelope"]>()
      .mockImplementationOnce(() => new Promise((resolve) => (answerFirst = resolve)))
      .mockResolvedValueOnce({ id: "reB" } as RedEnvelope);
    const refused = sendAnswered(15);
    await openGroupForm(fakeApi({ sendRedEnvelope, getRedEnvelope: active }), refused);
    fireEvent.change(screen.getByTestId("redpacket-amount"), { target: { value: "3" } });
    await act(async () => fireEvent.click(screen.getByText("塞钱进红包")));
    // ✕ while the payment call is out asks, as it does with an envelope kept
    fireEvent.click(screen.getByLabelText("关闭"));
    expect(screen.getByTestId("redpacket-close-question")).toHaveTextContent("红包正在支付");
    fireEvent.click(screen.getByTestId("redpacket-close-anyway"));
    await waitFor(() => expect(screen.queryByTestId("redpacket-send")).toBeNull());

    // opened again while that payment is still out: nothing is kept yet, so the form
    fireEvent.click(screen.getByTitle("发红包"));
    await screen.findByRole("option", { name: "人民币 - 余额: ¥10.00" });
    fireEvent.change(screen.getByTestId("redpacket-amount"), { target: { value: "2" } });
    fireEvent.change(screen.getByTestId("redpacket-password"), { target: { value: "123456" } });
    // the first payment goes through and its message is refused: it is kept
    await act(async () => answerFirst({ id: "reA" } as RedEnvelope));
    await waitFor(() => expect(refused).toHaveBeenCalledTimes(1));
    await waitFor(() =>
      expect(
        keptOver()
          .list(group)
          .map((e) => e.id),
      ).toEqual(["reA"]),
    );
    // the press reads the storage again: the kept envelope is offered and nothing is paid
    await act(async () => fireEvent.click(screen.getByText("塞钱进红包")));
    expect(await screen.findByTestId("redpacket-unposted")).toHaveTextContent("¥3.00");
    expect(sendRedEnvelope).toHaveBeenCalledTimes(1);
    // a new one on purpose: it is paid, its message refused, and both are offered
    fireEvent.click(screen.getByText("发新红包"));
    await act(async () => fireEvent.click(screen.getByText("塞钱进红包")));
    await waitFor(() => expect(shownKept()).toEqual(["reA", "reB"]));
    expect(screen.getByTestId("redpacket-unposted")).toHaveTextContent(
      "有 2 个红包已支付，消息还未发出",
    );
    expect(sendRedEnvelope).toHaveBeenCalledTimes(2);
    expect(
      keptOver()
        .list(group)
        .map((e) => [e.id, e.total]),
    ).toEqual([
      ["reA", "¥3.00"],
      ["reB", "¥2.00"],
    ]);
  });

  it("with the local storage full, a paid envelope's message still goes out; refused, it is offered", async () => {
    const full = vi.spyOn(storage, "setItem").mockImplementation(() => {
      throw new DOMException("the quota has been exceeded", "QuotaExceededError");
    });
    const sendRedEnvelope = vi
      .fn<WalletApi["sendRedEnvelope"]>()
      .mockResolvedValueOnce({ id: "reF" } as RedEnvelope)
      .mockResolvedValueOnce({ id: "reG" } as RedEnvelope);
    const taken = sendAnswered();
    await openGroupForm(fakeApi({ sendRedEnvelope, getRedEnvelope: active }), taken);
    fireEvent.change(screen.getByTestId("redpacket-amount"), { target: { value: "3" } });
    await act(async () => fireEvent.click(screen.getByText("塞钱进红包")));
    await waitFor(() => expect(screen.queryByTestId("redpacket-send")).toBeNull());
    expect(redpacketNos(taken)).toEqual(["reF"]);
    cleanup();

    const unposted = keptOver();
    const refused = sendAnswered(15);
    render(
      withServices(
        fakeApi({ sendRedEnvelope, getRedEnvelope: active }),
        <RedPacketToolbar
          conversationContext={conversationContext(new Channel("g_team", 2), refused)}
        />,
        unposted,
      ),
    );
    fireEvent.click(screen.getByTitle("发红包"));
    await screen.findByRole("option", { name: "人民币 - 余额: ¥10.00" });
    fireEvent.change(screen.getByTestId("redpacket-password"), { target: { value: "123456" } });
    fireEvent.change(screen.getByTestId("redpacket-amount"), { target: { value: "2" } });
    await act(async () => fireEvent.click(screen.getByText("塞钱进红包")));
    expect(await screen.findByText(UNPOSTED)).toBeInTheDocument();
    expect(shownKept()).toEqual(["reG"]);
    expect(sendRedEnvelope).toHaveBeenCalledTimes(2);
    full.mockRestore();
  });

  it("two presses before the dialog redraws pay once, and post a kept envelope once", async () => {
    const sendRedEnvelope = vi.fn(async () => ({ id: "reD" }) as RedEnvelope);
    // the first card is refused, the next taken
    let refuse = true;
    const send = vi.fn(async () => {
      const message = queued();
      const code = refuse ? 15 : 1;
      refuse = false;
      setTimeout(() => hub.ack(message.clientSeq ?? 0, code), 0);
      return message;
    });
    await openGroupForm(fakeApi({ sendRedEnvelope, getRedEnvelope: active }), send);
    fireEvent.change(screen.getByTestId("redpacket-amount"), { target: { value: "3" } });
    const pay = screen.getByText("塞钱进红包");
    await act(async () => {
      fireEvent.click(pay);
      fireEvent.click(pay);
    });
    expect(await screen.findByText(UNPOSTED)).toBeInTheDocument();
    expect(sendRedEnvelope).toHaveBeenCalledTimes(1);
    expect(shownKept()).toEqual(["reD"]);
    const post = screen.getByText("发出红包");
    await act(async () => {
      fireEvent.click(post);
      fireEvent.click(post);
    });
    await waitFor(() => expect(screen.queryByTestId("redpacket-send")).toBeNull());
    expect(redpacketNos(send)).toEqual(["reD", "reD"]);
    expect(keptOver().list(group)).toEqual([]);
  });

  it("with the dialog open in two windows, an envelope the other kept stops the payment", async () => {
    const sendRedEnvelope = vi.fn(async () => ({ id: "re2" }) as RedEnvelope);
    await openGroupForm(fakeApi({ sendRedEnvelope, getRedEnvelope: active }), sendAnswered());
    fireEvent.change(screen.getByTestId("redpacket-amount"), { target: { value: "3" } });
    // the other window's own object over the same storage keeps its paid envelope
    keptOver().keep(group, { id: "re1", blessing: "另一个窗口", total: "¥5.00" });
    await act(async () => fireEvent.click(screen.getByText("塞钱进红包")));
    expect(await screen.findByTestId("redpacket-unposted")).toHaveTextContent("另一个窗口");
    expect(sendRedEnvelope).not.toHaveBeenCalled();
    // posting it takes nothing more from the wallet, and the form comes back for a new one
    await act(async () => fireEvent.click(screen.getByText("发出红包")));
    await waitFor(() => expect(screen.queryByTestId("redpacket-send")).toBeNull());
    expect(keptOver().list(group)).toEqual([]);
    expect(sendRedEnvelope).not.toHaveBeenCalled();
  });

  it("a post on its way is said to be sent, allows no second, and counts once it is answered", async () => {
    const sendRedEnvelope = vi.fn(async () => ({ id: "re3" }) as RedEnvelope);
    const waiting = sendUnanswered();
    await openGroupForm(fakeApi({ sendRedEnvelope, getRedEnvelope: active }), waiting);
    fireEvent.change(screen.getByTestId("redpacket-amount"), { target: { value: "3" } });
    await act(async () => fireEvent.click(screen.getByText("塞钱进红包")));
    await waitFor(() => expect(waiting).toHaveBeenCalledTimes(1));
    const sent = keptOver().get(group, "re3");
    expect(sent?.posts).toEqual([{ clientSeq: nextSeq, clientMsgNo: `cmn-${nextSeq}` }]);
    // the link is down: ✕ asks, and the next opening says it is on its way, with no 发出红包
    fireEvent.click(screen.getByLabelText("关闭"));
    fireEvent.click(screen.getByTestId("redpacket-close-anyway"));
    await waitFor(() => expect(screen.queryByTestId("redpacket-send")).toBeNull());
    fireEvent.click(screen.getByTitle("发红包"));
    expect(await screen.findByTestId("redpacket-sending")).toHaveTextContent("消息正在发出");
    expect(screen.queryByTestId("redpacket-post")).toBeNull();
    expect(waiting).toHaveBeenCalledTimes(1);
    // the link is back and the service takes the send: the form is there for a new envelope
    await act(async () => hub.ack(nextSeq));
    expect(await screen.findByTestId("redpacket-amount")).toBeInTheDocument();
    expect(keptOver().list(group)).toEqual([]);
    expect(sendRedEnvelope).toHaveBeenCalledTimes(1);
  });

  it.each([
    [
      "its own send, numbered",
      [{ sender_id: "u_me", client_msg_no: "cm-old", message_seq: 12, payload: null }],
      false,
    ],
    [
      "a numbered card with its id",
      [
        {
          sender_id: "u_me",
          client_msg_no: "x",
          message_seq: 13,
          payload: '{"type":9,"redpacket_no":"re4"}',
        },
      ],
      false,
    ],
    [
      "its own send, never numbered",
      [{ sender_id: "u_me", client_msg_no: "cm-old", message_seq: null, payload: null }],
      true,
    ],
    [
      "a member's numbered card with its id",
      [
        {
          sender_id: "u_bob",
          client_msg_no: "x",
          message_seq: 13,
          payload: '{"type":9,"redpacket_no":"re4"}',
        },
      ],
      true,
    ],
    ["nothing of it", [], true],
    ["nothing, the service its send", "service", false],
  ])("after a restart, a store holding %s offers it: %s", async (_, rows, offered) => {
    // kept in an earlier run with a send whose answer never came
    keptOver().keep(group, { id: "re4", blessing: "x", total: "¥1.00" });
    keptOver().notePost(group, "re4", { clientSeq: 1, clientMsgNo: "cm-old" });
    if (rows === "service") {
      servicePage = [
        Object.assign(new Message(), { fromUID: "u_me", clientMsgNo: "cm-old", messageSeq: 14 }),
      ];
    } else storedRows = rows as StoredMessage[];
    await openDialog(fakeApi({ getRedEnvelope: active }), sendAnswered());
    expect(screen.queryByTestId("redpacket-unposted") !== null).toBe(offered);
    expect(keptOver().list(group).length).toBe(offered ? 1 : 0);
    if (offered) expect(screen.getByTestId("redpacket-post")).toBeEnabled();
  });

  it.each([
    ["0.005", "金额最多两位小数"],
    ["12345678901234567.89", "金额过大，无法精确发送"],
  ])("an amount of %s says why under the field and pays nothing", async (amount, hint) => {
    const sendRedEnvelope = vi.fn(async () => ({ id: "re1" }) as RedEnvelope);
    await openGroupForm(
      fakeApi({ sendRedEnvelope }),
      vi.fn(async () => new Message()),
    );
    fireEvent.change(screen.getByTestId("redpacket-amount"), { target: { value: amount } });
    expect(screen.getByTestId("field-problem")).toHaveTextContent(hint);
    expect(screen.queryByTestId("redpacket-total")).toBeNull();
    await act(async () => fireEvent.click(screen.getByText("塞钱进红包")));
    expect(sendRedEnvelope).not.toHaveBeenCalled();
  });
});

describe("a red-envelope message", () => {
  it("from another client opens its envelope by red_packet_id and shows its description", async () => {
    const registry = new MessageContentManager();
    registerBuiltinContents(registry);
    registerAppContents(registry);
    const m = new Message();
    m.channel = new Channel("g_team", 2);
    m.fromUID = "u_other";
    m.content = registry.getMessageContent(9);
    m.content.decodeObject(
      { type: 9, red_packet_id: "r9", description: "老版本的祝福" } as never,
      registry,
    );
    const wrapContext = {
      loginUID: () => "u_me",
      channelInfo: () => undefined,
      imageURL: (p: string) => p,
      avatarTag: () => "",
      avatarChannel: () => "",
    } as WrapContext;
    const envelope: RedEnvelope = {
      senderId: "u_other",
      description: "老版本的祝福",
      redEnvelopeState: "Active",
      totalCount: 2,
      remainingCount: 2,
      totalAmount: 2,
      redEnvelopeClaims: [],
    };
    const getRedEnvelope = vi.fn(async () => envelope);
    const cellContext = {
      selfUid: () => "u_me",
      editOn: () => false,
      personInfo: () => undefined,
      requestPersonInfo: () => {},
      onChannelInfo: () => () => {},
      avatarURL: (u: string) => `a/${u}`,
    } as unknown as CellContext;
    render(
      withServices(
        fakeApi({ getRedEnvelope }),
        <RedPacketCell
          message={new MessageWrap(m, undefined, wrapContext)}
          context={cellContext}
        />,
      ),
    );
    expect(screen.getByText("老版本的祝福")).toBeInTheDocument();
    expect(screen.getByText("VARNIK 红包")).toBeInTheDocument();
    fireEvent.click(screen.getByTestId("redpacket-card"));
    expect(await screen.findByText("拆")).toBeInTheDocument();
    expect(getRedEnvelope).toHaveBeenCalledWith("r9");
    expect(screen.getByTestId("redpacket-footer")).toHaveTextContent("共 2 个，总计 2.00 元");
  });
});
