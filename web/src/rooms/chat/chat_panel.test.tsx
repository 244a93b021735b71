// @vitest-environment jsdom
// The room chat's list: its first page (a round under way before the user came in, the
// catch-up behind a stored page) and a busy round, with the virtualised list drawing every row.

import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { forwardRef, useImperativeHandle, type ReactNode } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { Message } from "../../im/model/message";
import { roomsApi } from "../api/rooms_api";
import { useRoomPortForTests } from "../room_port.page";
import { roomFirstLoad } from "../room_channel";
import { roomHistory, run, textOf } from "../testing/room_history";
import { fakeRoomPort, RoomStream, type Order } from "../testing/room_stream";
import { ChatPanel } from "./ChatPanel";

// the list's own scroll to a row: a list whose sizes fall short of what it drew goes nowhere
const scrollToIndex = vi.fn();

vi.mock("react-virtuoso", () => ({
  Virtuoso: forwardRef(function AllRows(
    props: {
      data: unknown[];
      itemContent(i: number, item: unknown): ReactNode;
      computeItemKey(i: number, item: unknown): string;
      scrollerRef?(el: HTMLElement | null): void;
    },
    ref,
  ) {
    useImperativeHandle(ref, () => ({ scrollToIndex }));
    return (
      <div data-testid="scroller" ref={(el) => props.scrollerRef?.(el)}>
        {props.data.map((item, i) => (
          <div key={props.computeItemKey(i, item)}>{props.itemContent(i, item)}</div>
        ))}
      </div>
    );
  }),
}));

/** The user's text typed into the room's input and sent with Enter. */
function sendText(text: string) {
  const input = screen.getByTestId("room-chat-input");
  fireEvent.change(input, { target: { value: text } });
  fireEvent.keyDown(input, { key: "Enter" });
}

const room = new RoomStream("r1");
/** Each member's bet settled, as the host answers it. */
const settled = (bet: Message) =>
  room.settled(
    {
      uid: bet.fromUID,
      order_id: `o${bet.messageSeq}`,
      betting_number: ["B"],
      betting_amount: 100,
    },
    bet,
  );

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

describe("the room chat's list", () => {
  it("keeps the listed messages when a round settles more bets of other users than it keeps", async () => {
    const port = fakeRoomPort({ uid: "me", name: "小明" });
    const restore = useRoomPortForTests(port);
    vi.spyOn(roomsApi, "fetchRoomMembers").mockResolvedValue([]);
    render(<ChatPanel roomId="r1" plays={[]} initialMutedUntil={undefined} />);
    const texts = Array.from({ length: 150 }, (_, i) => room.text(`u${i % 5}`, `第 ${i} 条`));
    texts.forEach(port.deliver);
    const own = room.text("me", "庄 100");
    for (const bet of texts) port.deliver(settled(bet));
    port.deliver(settled(own));
    await waitFor(() => expect(screen.getAllByTestId("chat-message")).toHaveLength(151));
    const rows = screen.getAllByTestId("chat-message");
    expect(rows[0]?.textContent).toContain("第 0 条");
    expect(rows.at(-1)?.dataset.action).toBe("order.settled");
    restore();
  });
});

describe("keeping the room chat at its bottom", () => {
  /** The scroller's sizes, which jsdom does not lay out: 1,000 px of rows in a 400 px view. */
  const laidOut = (el: HTMLElement) => {
    let top = 0;
    Object.defineProperties(el, {
      scrollHeight: { configurable: true, get: () => 1000 },
      clientHeight: { configurable: true, get: () => 400 },
      scrollTop: {
        configurable: true,
        get: () => top,
        set: (v: number) => (top = Math.min(v, 600)),
      },
    });
    return el;
  };

  it("reaches the scroller's bottom when the list's own scroll to its last row goes nowhere", async () => {
    const port = fakeRoomPort({ uid: "me", name: "小明" });
    const restore = useRoomPortForTests(port);
    vi.spyOn(roomsApi, "fetchRoomMembers").mockResolvedValue([]);
    render(<ChatPanel roomId="r1" plays={[]} initialMutedUntil={undefined} />);
    port.deliver(room.text("u1", "大家好"));
    const scroller = laidOut(await screen.findByTestId("scroller"));
    // another user's message: a smooth follow, then at once when it has not arrived
    port.deliver(room.text("u2", "庄 100"));
    await waitFor(() => expect(screen.getAllByTestId("chat-message")).toHaveLength(2));
    expect(scrollToIndex).toHaveBeenLastCalledWith(expect.objectContaining({ behavior: "smooth" }));
    await waitFor(() => expect(scroller.scrollTop).toBe(600));
    // the user's own, sent 50 px above the bottom: at once
    scroller.scrollTop = 550;
    fireEvent.scroll(scroller);
    sendText("闲 50");
    await waitFor(() => expect(screen.getAllByTestId("chat-message")).toHaveLength(3));
    expect(scroller.scrollTop).toBe(600);
    restore();
  });
});

describe("the room chat's first page", () => {
  const issue = "Bacc01-20261215-1-7";
  const rows = () =>
    screen
      .queryAllByTestId("chat-message")
      .map(
        (r) =>
          `${r.dataset.action ?? ""}|${r.querySelector('[data-testid="chat-bubble"]')?.lastChild?.textContent}`,
      );

  /** A page whose room chat's first page is `page`; its catch-up hands on what it gets. */
  function pageWith(page: Message[]) {
    const newer: ((messages: Message[], leftOut: boolean) => void)[] = [];
    const asked: [string, number][] = [];
    const port = fakeRoomPort(
      { uid: "me", name: "小明" },
      {
        firstPage: async (roomId, limit, onNewer) => {
          asked.push([roomId, limit]);
          newer.push(onNewer);
          return page;
        },
      },
    );
    vi.spyOn(roomsApi, "fetchRoomMembers").mockResolvedValue([]);
    return { port, asked, newer };
  }

  const enter = (stream: RoomStream) =>
    render(<ChatPanel roomId={stream.room} plays={[]} initialMutedUntil={undefined} />);

  it("shows the texts and the round under way that came before the user", async () => {
    const r = new RoomStream("r2");
    const hello = r.text("u1", "大家好");
    const opening = r.opening(issue);
    const countdown = r.countdown(issue, "betting", 20);
    const bet = r.text("u1", "庄 10.1");
    const order: Order = { uid: "u1", order_id: "o1", betting_number: ["B"], betting_amount: 10.1 };
    const other: Order = { uid: "u2", order_id: "o2", betting_number: ["B"], betting_amount: 20.2 };
    const { port, asked } = pageWith([
      hello,
      opening,
      countdown,
      bet,
      r.placed(order, bet),
      r.orderTable("issue.stopping", issue, [order, other]),
    ]);
    const restore = useRoomPortForTests(port);
    enter(r);
    await waitFor(() => expect(rows()).toHaveLength(5));
    expect(asked).toEqual([["r2", 50]]);
    expect(rows()).toEqual([
      "|大家好",
      "issue.opening|开始下注 1靴7局",
      "|庄 10.1",
      "order.placed|下注 B 10.10",
      expect.stringMatching(/^issue.stopping\|停止下注 1靴7局 共2注 ¥30\.30/) as string,
    ]);
    restore();
  });

  it.each([
    ["its order among the messages loaded", "o-in", true, "注单已取消 B 100.00"],
    ["its order older than the messages loaded", "o-old", false, "注单已取消"],
  ])("a cancel with %s", async (_, order_id, withOrder, shown) => {
    const r = new RoomStream("r3");
    const bet = r.text("u1", "庄 100");
    const order: Order = { uid: "u1", order_id, betting_number: ["B"], betting_amount: 100 };
    const placed = r.placed(order, bet);
    const page = [
      ...(withOrder ? [bet, placed] : []),
      r.text("u2", "跟"),
      r.game("order.canceled", { order_id }, bet),
    ];
    const restore = useRoomPortForTests(pageWith(page).port);
    enter(r);
    await waitFor(() => expect(rows().at(-1)).toContain("order.canceled"));
    expect(rows().at(-1)).toBe(`order.canceled|${shown}`);
    restore();
  });

  it.each([
    ["the page holds the service's copy", true, ["|大家好", "|庄 100", "|跟"]],
    ["the page was made before the send", false, ["|大家好", "|跟", "|庄 100"]],
  ])(
    "a text sent before the first page is in is listed once, after what came before it: %s",
    async (_, copyInPage, listed) => {
      const r = new RoomStream("r8");
      const hello = r.text("u1", "大家好");
      const copy = r.text("me", "庄 100");
      const after = r.text("u2", "跟");
      let answer: (page: Message[]) => void = () => {};
      const port = fakeRoomPort(
        { uid: "me", name: "小明" },
        {
          firstPage: () => new Promise((resolve) => (answer = resolve)),
          sendText: async () => ({ clientMsgNo: copy.clientMsgNo }),
        },
      );
      vi.spyOn(roomsApi, "fetchRoomMembers").mockResolvedValue([]);
      const restore = useRoomPortForTests(port);
      enter(r);
      sendText("庄 100");
      await waitFor(() => expect(rows()).toEqual(["|庄 100"]));
      await act(async () => answer(copyInPage ? [hello, copy, after] : [hello, after]));
      await waitFor(() => expect(rows()).toEqual(listed));
      restore();
    },
  );

  it.each([
    ["the page holds both copies", true, ["|大家好", "|庄 100", "|闲 50"]],
    ["the page was made before both", false, ["|大家好", "|庄 100", "|闲 50"]],
  ])(
    "two texts sent in the same millisecond before the first page are both listed: %s",
    async (_, copiesInPage, listed) => {
      const r = new RoomStream("r9");
      const hello = r.text("u1", "大家好");
      const first = r.text("me", "庄 100");
      const second = r.text("me", "闲 50");
      const copies = [first, second];
      let answer: (page: Message[]) => void = () => {};
      const port = fakeRoomPort(
        { uid: "me", name: "小明" },
        {
          firstPage: () => new Promise((resolve) => (answer = resolve)),
          sendText: async () => ({ clientMsgNo: copies.shift()?.clientMsgNo ?? "" }),
        },
      );
      vi.spyOn(roomsApi, "fetchRoomMembers").mockResolvedValue([]);
      const restore = useRoomPortForTests(port);
      enter(r);
      const at = new Date(1_765_800_000_123);
      vi.useFakeTimers({ toFake: ["Date"], now: at });
      sendText("庄 100");
      sendText("闲 50");
      vi.useRealTimers();
      await waitFor(() => expect(rows()).toEqual(["|庄 100", "|闲 50"]));
      await act(async () => answer(copiesInPage ? [hello, first, second] : [hello]));
      await waitFor(() => expect(rows()).toEqual(listed));
      restore();
    },
  );

  it("takes in what the catch-up finds after a stored page: once, newer only, not the user's own", async () => {
    const r = new RoomStream("r4");
    const earlier = r.text("u4", "更早");
    const stored = [r.text("u1", "早")];
    const { newer, port } = pageWith(stored);
    const restore = useRoomPortForTests(port);
    enter(r);
    await waitFor(() => expect(rows()).toHaveLength(1));
    const live = r.text("u2", "刚到");
    act(() => port.deliver(live));
    await waitFor(() => expect(rows()).toHaveLength(2));
    const own = r.text("me", "我的");
    const away = r.text("u3", "离开时");
    act(() => newer[0]?.([earlier, live, own, r.countdown(issue, "betting", 5), away], false));
    expect(rows()).toEqual(["|早", "|刚到", "|离开时"]);
    restore();
  });

  it("back after more came than the catch-up fetches, lists the newest run, not two joined across a hole", async () => {
    const history = roomHistory("r5");
    // 271…320 stored from the last visit, then 300 said while away
    history.say(320);
    history.keep(run(271, 320));
    history.say(300);
    const port = fakeRoomPort(
      { uid: "me", name: "小明" },
      {
        firstPage: async (_, limit, onNewer) =>
          (
            await history.provider.syncMessagesFirstLoad(
              history.channel,
              roomFirstLoad(limit),
              onNewer,
            )
          ).messages,
      },
    );
    vi.spyOn(roomsApi, "fetchRoomMembers").mockResolvedValue([]);
    const restore = useRoomPortForTests(port);
    render(<ChatPanel roomId="r5" plays={[]} initialMutedUntil={undefined} />);
    await waitFor(() => expect(rows().at(-1)).toBe(`|${textOf(620)}`));
    expect(rows()).toEqual(run(521, 620).map((s) => `|${textOf(s)}`));
    restore();
  });

  it("a catch-up that left messages out drops the stored page and keeps what came since", async () => {
    const r = new RoomStream("r6");
    const stored = [r.text("u1", "上次 1"), r.text("u1", "上次 2")];
    // said while away, beyond the catch-up's page
    r.text("u2", "漏 1");
    r.text("u2", "漏 2");
    const page = [r.text("u3", "新 1"), r.text("u3", "新 2")];
    const { newer, port } = pageWith(stored);
    const restore = useRoomPortForTests(port);
    enter(r);
    await waitFor(() => expect(rows()).toHaveLength(2));
    act(() => port.deliver(r.text("u4", "刚到")));
    await waitFor(() => expect(rows()).toHaveLength(3));
    sendText("庄 100");
    await waitFor(() => expect(rows()).toHaveLength(4));
    act(() => newer[0]?.(page, true));
    expect(rows()).toEqual(["|新 1", "|新 2", "|刚到", "|庄 100"]);
    restore();
  });

  it.each([
    [
      "right after the stored page",
      false,
      ["|上次 1", "|上次 2", "|新 1", "|新 2", "|庄 100", "|刚到"],
    ],
    ["with messages left out", true, ["|新 1", "|新 2", "|庄 100", "|刚到"]],
  ])(
    "the user's text sent while the catch-up is on its way follows what it brings: %s",
    async (_, leftOut, listed) => {
      const r = new RoomStream("r7");
      const stored = [r.text("u1", "上次 1"), r.text("u1", "上次 2")];
      r.text("u2", "漏 1");
      const page = [r.text("u3", "新 1"), r.text("u3", "新 2")];
      const { newer, port } = pageWith(stored);
      const restore = useRoomPortForTests(port);
      enter(r);
      await waitFor(() => expect(rows()).toHaveLength(2));
      sendText("庄 100");
      await waitFor(() => expect(rows()).toHaveLength(3));
      // a message said after the user's
      act(() => port.deliver(r.text("u4", "刚到")));
      await waitFor(() => expect(rows()).toHaveLength(4));
      act(() => newer[0]?.(page, leftOut));
      expect(rows()).toEqual(listed);
      // the next text follows them all
      sendText("闲 50");
      await waitFor(() => expect(rows().at(-1)).toBe("|闲 50"));
      restore();
    },
  );
});
