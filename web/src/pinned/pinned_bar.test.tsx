// @vitest-environment jsdom
import { act, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { Channel } from "../im/model/channel";
import { silentLogger } from "../lib/log";
import type { PinnedEntry } from "./pinned_entry";
import { PinnedMessageBar } from "./PinnedMessageBar";
import { PinnedService } from "./pinned_service";

const channel = new Channel("u2", 1);

function setup(entries: Partial<PinnedEntry>[]) {
  const items = new Map<string, string>();
  items.set(
    "vn_pinned_messages_1_u2",
    JSON.stringify(
      entries.map((e, i) => ({
        messageId: `m${i}`,
        messageSeq: i + 1,
        channelId: "u2",
        channelType: 1,
        pinnedAt: i,
        version: 1,
        content: `text ${i}`,
        contentType: 1,
        fromUID: "u2",
        ...e,
      })),
    ),
  );
  const post = vi.fn(async (): Promise<unknown> => ({}));
  const service = new PinnedService({
    post,
    store: { getItem: (k) => items.get(k) ?? null, setItem: (k, v) => void items.set(k, v) },
    selfUid: () => "me",
    selfName: () => "我",
    myGroupRole: () => undefined,
    now: () => 0,
    logger: silentLogger,
  });
  const jumps: number[] = [];
  render(
    <PinnedMessageBar
      channel={channel}
      service={service}
      nameOf={(uid) => `name-${uid}`}
      selfName={() => "我"}
      onMessageClick={(_id, seq) => jumps.push(seq)}
    />,
  );
  return { post, jumps };
}

describe("the pinned bar", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it("shows the newest entry; quick clicks move on, the counter steps; jumps come after 100 ms", () => {
    const { jumps } = setup([{ content: "a".repeat(90) }, { content: "newest" }]);
    expect(screen.getByText("newest")).toBeInTheDocument();
    expect(screen.getByText("# 我")).toBeInTheDocument();
    expect(screen.getByTestId("pinned-bar-counter").textContent).toBe("1 / 2");
    fireEvent.click(screen.getByTestId("pinned-bar-message"));
    expect(jumps).toEqual([]);
    act(() => void vi.advanceTimersByTime(100));
    expect(jumps).toEqual([2]);
    fireEvent.click(screen.getByTestId("pinned-bar-message"));
    act(() => void vi.advanceTimersByTime(100));
    expect(jumps).toEqual([2, 1]);
    expect(screen.getByText(`${"a".repeat(80)}...`)).toBeInTheDocument();
    fireEvent.click(screen.getByTestId("pinned-bar-counter"));
    act(() => void vi.advanceTimersByTime(100));
    expect(jumps).toEqual([2, 1, 2]);
  });

  it("the list panel lists every entry; 清空所有置顶 clears them and the bar goes", async () => {
    const { post } = setup([{}, {}]);
    fireEvent.click(screen.getByRole("button", { name: "查看所有置顶消息" }));
    expect(screen.getByText("置顶消息列表")).toBeInTheDocument();
    expect(screen.getAllByTestId("pinned-panel-row")).toHaveLength(2);
    fireEvent.click(screen.getByText("清空所有置顶"));
    await act(async () => {
      await vi.runAllTimersAsync();
    });
    expect(post).toHaveBeenCalledWith("message/pinned/clear", {
      channel_id: "u2",
      channel_type: 1,
    });
    expect(screen.queryByTestId("pinned-bar")).toBeNull();
  });
});
