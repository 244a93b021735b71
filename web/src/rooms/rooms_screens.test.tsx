// @vitest-environment jsdom
// The lobby and the room chat over a fake page: categories, entering with a ban, a kick back
// to the lobby, sending with its echo, and the mute.

import {
  act,
  cleanup,
  fireEvent,
  render,
  renderHook,
  screen,
  waitFor,
} from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { Channel } from "../im/model/channel";
import { CMDContent, MessageGame } from "../im/model/contents/basic";
import { Message } from "../im/model/message";
import { roomsApi, RoomEnterBannedError, type Room } from "./api/rooms_api";
import { ChatPanel } from "./chat/ChatPanel";
import { useMemberRewards } from "./chat/chat_hooks";
import { RoomsLobby } from "./lobby/RoomsLobby";
import { useLeaveOnExit } from "./room/leave";
import { useRoomPortForTests, type RoomPort } from "./room_port.page";

vi.mock("./room/RoomPage", () => ({
  RoomPage: ({ room }: { room: Room }) => <div data-testid="room-page">{room.name}</div>,
}));

const rooms: Room[] = [
  { id: "r1", name: "一号厅", category_id: "c1", live_status: 1 },
  { id: "r2", name: "二号厅", category_id: "c2" },
];

function fakePort() {
  const commands = new Set<(m: Message) => void>();
  const messages = new Set<(m: Message) => void>();
  const port: RoomPort & {
    sent: string[];
    toasts: string[];
    closeHandlers: Set<() => Promise<void>>;
    command(cmd: string, param: unknown): void;
    game(action: string): void;
  } = {
    sent: [],
    toasts: [],
    closeHandlers: new Set(),
    onWindowClose: (h) => (port.closeHandlers.add(h), () => port.closeHandlers.delete(h)),
    selfUid: () => "me",
    selfName: () => "小明",
    onMessage: (l) => (messages.add(l), () => messages.delete(l)),
    onCommand: (l) => (commands.add(l), () => commands.delete(l)),
    onChannelInfo: () => () => {},
    onSendAck: () => () => {},
    personTitle: () => undefined,
    hasPersonInfo: () => true,
    fetchPersonInfo: () => {},
    sendText: async (_, text) => void port.sent.push(text),
    firstPage: async () => [],
    toast: (type, text) => void port.toasts.push(`${type}:${text}`),
    command(cmd, param) {
      const content = new CMDContent();
      content.cmd = cmd;
      content.param = param;
      const m = new Message();
      m.content = content;
      m.channel = new Channel("r1", 9);
      act(() => commands.forEach((l) => l(m)));
    },
    game(action) {
      const content = new MessageGame();
      content.action = action;
      const m = new Message();
      m.content = content;
      m.channel = new Channel("r1", 9);
      act(() => messages.forEach((l) => l(m)));
    },
  };
  return port;
}

let port: ReturnType<typeof fakePort>;
let restore: () => void;
beforeEach(() => {
  port = fakePort();
  restore = useRoomPortForTests(port);
  vi.spyOn(roomsApi, "fetchLotteryTypes").mockResolvedValue({
    list: [
      { id: "c1", name: "百家乐" },
      { id: "c2", name: "贵宾厅" },
    ],
  });
  vi.spyOn(roomsApi, "fetchLiveRooms").mockResolvedValue({ list: rooms });
  vi.spyOn(roomsApi, "fetchRoomToken").mockResolvedValue({ token: "t", livekit_url: "ws://lk" });
  vi.spyOn(roomsApi, "fetchRoomMembers").mockResolvedValue([]);
});
afterEach(() => {
  cleanup();
  restore();
  vi.restoreAllMocks();
});

describe("RoomsLobby", () => {
  it("lists rooms by category; a live room shows no badge before live.changed", async () => {
    render(<RoomsLobby />);
    await screen.findByText("2 个房间");
    expect(screen.queryByTestId("live-badge")).toBeNull();
    fireEvent.click(screen.getByText("贵宾厅"));
    expect(screen.getAllByTestId("room-card").map((c) => c.dataset.room)).toEqual(["r2"]);
  });

  it("a ban shows its message; entering works; a kick goes back with the reason", async () => {
    const join = vi
      .spyOn(roomsApi, "joinRoom")
      .mockRejectedValueOnce(new RoomEnterBannedError("你已被该房间拉黑，无法进入"));
    render(<RoomsLobby />);
    const [first] = await screen.findAllByText("进入");
    fireEvent.click(first as HTMLElement);
    await waitFor(() => expect(port.toasts).toEqual(["error:你已被该房间拉黑，无法进入"]));
    join.mockResolvedValue({});
    fireEvent.click(first as HTMLElement);
    await screen.findByTestId("room-page");
    expect(roomsApi.fetchRoomToken).toHaveBeenCalledWith("r1", "me", "小明", false);
    port.command("memberKicked", { user_id: "someone-else" });
    expect(screen.getByTestId("room-page")).toBeTruthy();
    port.command("memberKicked", { user_id: "me", reason: "刷屏" });
    await screen.findByTestId("rooms-lobby");
    expect(port.toasts.at(-1)).toBe("warning:已被移出房间：刷屏");
  });
});

describe("leaving a room", () => {
  it("the window's close waits for the keep-alive leave, at most 1500 ms", async () => {
    vi.useFakeTimers();
    const fetch = vi.fn(() => new Promise<Response>(() => {}));
    vi.stubGlobal("fetch", fetch);
    const leave = vi.spyOn(roomsApi, "leaveRoom").mockResolvedValue();
    const { unmount } = renderHook(() => useLeaveOnExit("r/1"));
    expect(port.closeHandlers.size).toBe(1);
    let closed = false;
    void [...port.closeHandlers][0]?.().then(() => (closed = true));
    expect(fetch).toHaveBeenCalledWith(
      expect.stringMatching(/\/live\/rooms\/r%2F1\/leave$/),
      expect.objectContaining({ method: "POST", keepalive: true }),
    );
    await vi.advanceTimersByTimeAsync(1499);
    expect(closed).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    expect(closed).toBe(true);

    // an answered leave lets the close go on at once
    fetch.mockResolvedValueOnce(new Response(null));
    closed = false;
    void [...port.closeHandlers][0]?.().then(() => (closed = true));
    await vi.advanceTimersByTimeAsync(0);
    expect(closed).toBe(true);

    window.dispatchEvent(new Event("pagehide"));
    expect(fetch).toHaveBeenCalledTimes(3);
    unmount();
    expect(port.closeHandlers.size).toBe(0);
    expect(leave).toHaveBeenCalledWith("r/1");
    window.dispatchEvent(new Event("pagehide"));
    expect(fetch).toHaveBeenCalledTimes(3);
    vi.unstubAllGlobals();
    vi.useRealTimers();
  });
});

describe("ChatPanel", () => {
  it("sends the trimmed text, then shows the permanent mute banner until unmuted", async () => {
    render(<ChatPanel roomId="r1" plays={[]} initialMutedUntil={undefined} />);
    const input = screen.getByTestId("room-chat-input");
    fireEvent.change(input, { target: { value: " 庄 100 " } });
    fireEvent.keyDown(input, { key: "Enter" });
    await waitFor(() => expect(port.sent).toEqual(["庄 100"]));
    // the virtualised list draws nothing without a layout; the echo is checked end to end
    port.command("memberMuted", { user_id: "me" });
    expect(screen.getByTestId("mute-banner").textContent).toBe("已被禁言（永久）");
    expect(port.toasts.at(-1)).toBe("warning:你已被禁言");
    port.command("memberUnmuted", { user_id: "me" });
    expect(screen.queryByTestId("mute-banner")).toBeNull();
  });
});

describe("useMemberRewards", () => {
  it("a round's settlements reload the balances one load at a time, showing the last", async () => {
    const answers: ((points: number) => void)[] = [];
    vi.spyOn(roomsApi, "fetchMemberPointBalance").mockImplementation(
      () =>
        new Promise((resolve) =>
          answers.push((points) => resolve([{ lottery_game_id: "g", available_points: points }])),
        ),
    );
    vi.spyOn(roomsApi, "fetchMemberCashbackBalance").mockResolvedValue([]);
    const { result } = renderHook(() => useMemberRewards("r1"));
    await act(async () => answers.shift()?.(1));
    expect(result.current.points[0]?.available_points).toBe(1);

    port.game("issue.finished");
    for (let i = 0; i < 50; i += 1) port.game("order.settled");
    expect(result.current.loading).toBe(true);
    expect(roomsApi.fetchMemberPointBalance).toHaveBeenCalledTimes(2);
    // the load under way ends: one more for the settlements that came meanwhile
    await act(async () => answers.shift()?.(2));
    expect(roomsApi.fetchMemberPointBalance).toHaveBeenCalledTimes(3);
    expect(result.current.points[0]?.available_points).toBe(1);
    await act(async () => answers.shift()?.(3));
    expect(result.current.points[0]?.available_points).toBe(3);
    expect(result.current.loading).toBe(false);
    expect(roomsApi.fetchMemberPointBalance).toHaveBeenCalledTimes(3);
  });
});
