// @vitest-environment jsdom
// The wallet's screens over a fake payment API: the password gate's three outcomes, the toolbar
// only in groups with the send dialog's group form, a red envelope from another client opening
// the right envelope, and an insufficient balance that keeps the form.

import { act, fireEvent, render, screen, waitFor } from "@testing-library/react";
import type { ReactNode } from "react";
import { describe, expect, it, vi } from "vitest";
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
import { WalletError } from "./wallet_fetch";
import { WalletModal } from "./WalletModal";
import { WalletServicesContext } from "./wallet_services";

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

function withServices(api: WalletApi, node: ReactNode) {
  return (
    <WalletServicesContext.Provider value={{ api, uid: () => "u_me", avatarURL: (u) => `a/${u}` }}>
      {node}
    </WalletServicesContext.Provider>
  );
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
  async function openGroupForm(api: WalletApi, sendMessage: () => Promise<Message>) {
    render(
      withServices(
        api,
        <RedPacketToolbar
          conversationContext={conversationContext(new Channel("g_team", 2), sendMessage)}
        />,
      ),
    );
    fireEvent.click(screen.getByTitle("发红包"));
    await screen.findByRole("option", { name: "人民币 - 余额: ¥10.00" });
    fireEvent.change(screen.getByTestId("redpacket-password"), { target: { value: "123456" } });
  }

  it("pays an envelope once: a failed message is sent again with the same id", async () => {
    const sendRedEnvelope = vi.fn(async () => ({ id: "re9" }) as RedEnvelope);
    const sendMessage = vi
      .fn<() => Promise<Message>>()
      .mockRejectedValueOnce(new Error("IM 未连接"))
      .mockResolvedValue(new Message());
    await openGroupForm(fakeApi({ sendRedEnvelope }), sendMessage);
    fireEvent.change(screen.getByTestId("redpacket-amount"), { target: { value: "3" } });
    await act(async () => fireEvent.click(screen.getByText("塞钱进红包")));
    expect(await screen.findByText("红包已支付，消息未发出，请再点一次发送")).toBeInTheDocument();
    expect(screen.getByTestId("redpacket-amount")).toBeDisabled();
    await act(async () => fireEvent.click(screen.getByText("塞钱进红包")));
    await waitFor(() => expect(screen.queryByTestId("redpacket-send")).toBeNull());
    expect(sendRedEnvelope).toHaveBeenCalledTimes(1);
    const ids = sendMessage.mock.calls.map((call) => (call as unknown[])[0]);
    expect(ids.map((c) => (c as { redpacketNo?: string }).redpacketNo)).toEqual(["re9", "re9"]);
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
