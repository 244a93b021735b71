// @vitest-environment jsdom
// The room's money as the central panel and the rewards panel show it: the round's stakes
// summed exactly, and balances the service sends as decimal text.

import { act, cleanup, render, screen, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { walletApi } from "../../wallet";
import { roomsApi, type CashbackBalance, type Room } from "../api/rooms_api";
import type { MemberRewards } from "../chat/chat_hooks";
import { RewardsPanel } from "../chat/RewardsPanel";
import { resolvePlays } from "../game/plays";
import { useRoomPortForTests } from "../room_port.page";
import { fakeRoomPort, RoomStream } from "../testing/room_stream";
import { LivePanel } from "./LivePanel";

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

// a service that sends its money as text
const cashback = {
  lottery_game_id: "Bacc01",
  lottery_game_name: "百家乐",
  currency_id: "CNY",
  pending_amount: "12.5",
  total_amount: "1234.567",
  pending_turnover: "0.1",
} as unknown as CashbackBalance;

/** The central panel of room r1, with banker and player to bet on. */
function showLivePanel(cashbacks: CashbackBalance[]) {
  const plays = resolvePlays({
    lottery_game: {
      play_categories: [
        {
          plays: [
            { id: "1", betting_number: "B", display_name: "庄", is_enabled: true },
            { id: "2", betting_number: "P", display_name: "闲", is_enabled: true },
          ],
        },
      ],
    },
  });
  const room: Room = { id: "r1", name: "一号厅", lottery_game_id: "Bacc01", currency: "CNY" };
  render(
    <LivePanel
      room={room}
      config={{ config: undefined, loading: false, error: undefined }}
      plays={plays}
      points={[]}
      cashbacks={cashbacks}
      onOpenRewards={() => {}}
      token={undefined}
      serverUrl={undefined}
    />,
  );
}

describe("the room's money", () => {
  it("sums the round's stakes exactly and reads amounts sent as text", async () => {
    vi.spyOn(roomsApi, "fetchBaccaratIssues").mockResolvedValue([]);
    vi.spyOn(walletApi, "getWallets").mockResolvedValue([
      {
        id: "w",
        currency: { id: "c", name: "人民币", shortName: "CNY", symbol: "¥", icon: "" },
        balance: "100.1" as unknown as number,
        frozenBalance: 0,
        totalRecharge: 0,
        totalWithdraw: 0,
      },
    ]);
    const port = fakeRoomPort({ uid: "me", name: "小明" });
    const restore = useRoomPortForTests(port);
    showLivePanel([cashback]);
    const stream = new RoomStream("r1");
    const bet = (code: string, amount: number, id: string) => {
      const text = stream.text("me", `${code} ${amount}`);
      const order = { uid: "me", order_id: id, betting_number: [code], betting_amount: amount };
      act(() => port.deliver(stream.placed(order, text)));
    };
    bet("B", 10.1, "o1");
    bet("P", 20.2, "o2");
    expect(screen.getByTestId("round-total").textContent).toBe("¥30.30");
    expect(screen.getByTitle("点击查看返水明细").textContent).toBe("返水 12.50");
    await waitFor(() =>
      expect(screen.getByTestId("room-balance").textContent).toBe("余额 ¥100.10"),
    );
    restore();
  });

  it("shows an amount beyond 10^64 sent as a number as it shows one sent as text: none", () => {
    vi.spyOn(roomsApi, "fetchBaccaratIssues").mockResolvedValue([]);
    vi.spyOn(walletApi, "getWallets").mockResolvedValue([]);
    const port = fakeRoomPort({ uid: "me", name: "小明" });
    const restore = useRoomPortForTests(port);
    showLivePanel([]);
    const stream = new RoomStream("r1");
    // the service's amount as it comes, a number or a text
    const bet = (code: string, amount: number | string, id: string) => {
      const text = stream.text("me", `${code} 1`);
      const betting_amount = amount as number;
      const order = { uid: "me", order_id: id, betting_number: [code], betting_amount };
      act(() => port.deliver(stream.placed(order, text)));
    };
    bet("B", 1e300, "o1");
    bet("P", "1e300", "o2");
    const cells = screen.getAllByTestId("play-cell");
    expect(cells.map((c) => [c.dataset.code, c.dataset.amount])).toEqual([
      ["B", "0"],
      ["P", "0"],
    ]);
    expect(screen.getByTestId("round-total").textContent).toBe("¥0.00");
    restore();
  });

  it("shows cash-back balances sent as text with two decimals", () => {
    const rewards: MemberRewards = {
      points: [],
      cashbacks: [cashback],
      pointsError: undefined,
      cashbackError: undefined,
      loading: false,
      refresh: () => {},
    };
    render(<RewardsPanel rewards={rewards} onClose={() => {}} />);
    const panel = screen.getByTestId("rewards-panel").textContent;
    expect(panel).toContain("12.50 CNY");
    expect(panel).toContain("历史累计 1234.57 · 有效流水 0.10");
  });
});
