// @vitest-environment jsdom
import { act, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { NotificationPayload } from "../payload";
import { AUTO_DISMISS_MS } from "./card_stack";
import type { HostNative } from "./host_native.page";
import { readPayload } from "./host_native.page";
import { NotificationHost } from "./NotificationHost";

const CARD_HEIGHT = 60;

function firstOf<T>(list: T[]): T {
  const [first] = list;
  if (first === undefined) throw new Error("none found");
  return first;
}

function payload(n: number, extra: Partial<NotificationPayload> = {}): NotificationPayload {
  return {
    id: `m${n}-1`,
    channelId: `u_${n}`,
    channelType: 1,
    title: `用户 ${n}`,
    body: `消息 ${n}`,
    avatarText: "用",
    avatarColor: "#10B981",
    fromUid: `u_${n}`,
    messageId: `m${n}`,
    ...extra,
  };
}

function fakeNative() {
  let deliver: ((p: NotificationPayload) => void) | undefined;
  const calls: string[] = [];
  const native: HostNative = {
    onNotification(cb) {
      deliver = cb;
      return () => {
        deliver = undefined;
      };
    },
    resize: (height) => void calls.push(`resize ${height}`),
    hide: () => void calls.push("hide"),
    open: (id, type) => void calls.push(`open ${id} ${type}`),
  };
  const push = (p: NotificationPayload) => act(() => deliver?.(p));
  return { native, calls, push };
}

describe("NotificationHost", () => {
  beforeEach(() => {
    vi.useFakeTimers();
    document.body.innerHTML = '<div id="initial-loading"></div>';
    // jsdom lays nothing out: the content is as tall as its cards.
    vi.spyOn(HTMLElement.prototype, "getBoundingClientRect").mockImplementation(function (
      this: HTMLElement,
    ) {
      const cards = this.querySelectorAll('[data-testid="notification-card"]').length;
      return { height: cards * CARD_HEIGHT } as DOMRect;
    });
  });
  afterEach(() => {
    vi.useRealTimers();
    vi.restoreAllMocks();
  });

  it("makes the page transparent, hides the empty window and sizes it to its cards", async () => {
    const { native, calls, push } = fakeNative();
    render(<NotificationHost native={native} />);
    expect(document.getElementById("initial-loading")).toBeNull();
    expect(document.body.style.background).toBe("transparent");
    expect(document.body.style.margin).toBe("0px");
    expect(document.body.style.overflow).toBe("hidden");
    expect(calls).toEqual(["hide"]);

    await push(payload(1));
    expect(screen.getByText("用户 1")).toBeInTheDocument();
    expect(screen.getByText("消息 1")).toBeInTheDocument();
    expect(screen.queryByText("隐藏全部")).toBeNull();
    await push(payload(2));
    expect(calls).toEqual(["hide", `resize ${CARD_HEIGHT}`, `resize ${2 * CARD_HEIGHT}`]);
  });

  it("keeps five cards, resizing for each, and hides the window once they time out", async () => {
    const { native, calls, push } = fakeNative();
    render(<NotificationHost native={native} />);
    for (let n = 1; n <= 6; n++) await push(payload(n));
    expect(screen.getAllByTestId("notification-card").map((c) => c.dataset.channelId)).toEqual([
      "u_2",
      "u_3",
      "u_4",
      "u_5",
      "u_6",
    ]);
    expect(calls.at(-1)).toBe(`resize ${5 * CARD_HEIGHT}`);
    await act(() => vi.advanceTimersByTime(AUTO_DISMISS_MS + 1));
    expect(screen.queryAllByTestId("notification-card")).toHaveLength(0);
    expect(calls.at(-1)).toBe("hide");
  });

  it("a hovered card stays while the others go", async () => {
    const { native, push } = fakeNative();
    render(<NotificationHost native={native} />);
    await push(payload(1));
    await push(payload(2));
    const first = firstOf(screen.getAllByTestId("notification-card"));
    fireEvent.pointerEnter(first);
    await act(() => vi.advanceTimersByTime(AUTO_DISMISS_MS * 3));
    expect(screen.getAllByTestId("notification-card")).toHaveLength(1);
    fireEvent.pointerLeave(first);
    await act(() => vi.advanceTimersByTime(AUTO_DISMISS_MS + 1));
    expect(screen.queryAllByTestId("notification-card")).toHaveLength(0);
  });

  it("a click opens the conversation and removes that card; 关闭 and 隐藏全部 only remove", async () => {
    const { native, calls, push } = fakeNative();
    render(<NotificationHost native={native} />);
    await push(payload(1, { channelId: "g_team", channelType: 2 }));
    await push(payload(2));
    await push(payload(3));
    fireEvent.click(screen.getByText("消息 1"));
    expect(calls).toContain("open g_team 2");
    expect(screen.queryByText("消息 1")).toBeNull();

    fireEvent.click(firstOf(screen.getAllByRole("button", { name: "关闭" })));
    expect(screen.queryByText("消息 2")).toBeNull();
    expect(calls.filter((c) => c.startsWith("open"))).toHaveLength(1);

    await push(payload(4));
    fireEvent.click(screen.getByText("隐藏全部"));
    expect(screen.queryAllByTestId("notification-card")).toHaveLength(0);
    expect(calls.at(-1)).toBe("hide");
    expect(calls.filter((c) => c.startsWith("open"))).toHaveLength(1);
  });

  it("shows the avatar image when there is one, else the coloured tile", async () => {
    const { native, push } = fakeNative();
    const { container } = render(<NotificationHost native={native} />);
    await push(payload(1, { avatarUrl: "https://cdn.example/a.png" }));
    await push(payload(2, { avatarColor: "", avatarText: "王" }));
    expect(container.querySelector("img")?.getAttribute("src")).toBe("https://cdn.example/a.png");
    expect(screen.getByText("王")).toHaveStyle({ background: "#4A90D9" });
  });
});

describe("the notify page's palette", () => {
  it("follows the application's theme, also when another window switches it", () => {
    localStorage.setItem("theme-mode", "1");
    render(<NotificationHost native={fakeNative().native} />);
    expect(document.body.getAttribute("theme-mode")).toBe("dark");
    localStorage.setItem("theme-mode", "0");
    act(() => {
      window.dispatchEvent(new StorageEvent("storage", { key: "theme-mode" }));
    });
    expect(document.body.hasAttribute("theme-mode")).toBe(false);
  });
});

describe("reading the event's payload", () => {
  it("takes a card with a channel and fills missing texts; refuses anything else", () => {
    expect(readPayload({ channelId: "u_1", channelType: 1, title: "t", avatarUrl: null })).toEqual({
      id: "",
      channelId: "u_1",
      channelType: 1,
      title: "t",
      body: "",
      avatarUrl: null,
      avatarText: "",
      avatarColor: "",
      fromUid: "",
      messageId: "",
    });
    expect(readPayload(null)).toBeUndefined();
    expect(readPayload({ channelId: "u_1", channelType: "1" })).toBeUndefined();
  });
});
