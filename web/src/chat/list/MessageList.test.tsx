// @vitest-environment jsdom
import { fireEvent, getDefaultNormalizer, render, screen } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { MessageList, type ListMessage, type MessageListProps } from "./MessageList";
import type { CellProps } from "./MessageItem";

interface Row extends ListMessage {
  text: string;
}

const ts = (d: number, h = 10) => new Date(2024, 2, d, h).getTime() / 1000;

function row(clientMsgNo: string, timestamp: number, over: Partial<Row> = {}): Row {
  return {
    clientMsgNo,
    timestamp,
    status: 1,
    remoteExtra: { readed: false },
    text: clientMsgNo,
    ...over,
  };
}

const renders: string[] = [];
function TextCell({ message }: CellProps<Row, null>) {
  renders.push(message.clientMsgNo);
  return <span>{message.text}</span>;
}

function props(
  messages: Row[],
  over: Partial<MessageListProps<Row, null, { reminderType: number }>> = {},
) {
  return {
    context: null,
    messageContainerId: "viewport",
    messages,
    loading: false,
    unreadCount: 0,
    reminders: [],
    fileDragEnter: false,
    channelTitle: "Team",
    editOn: false,
    showJumpBack: false,
    cellFor: (m: Row) => (m.text === "none" ? undefined : TextCell),
    onRemindEnd: vi.fn(),
    onJumpBack: vi.fn(),
    onScrollToBottom: vi.fn(),
    onReminder: vi.fn(),
    onDragEnd: vi.fn(),
    onDropFile: vi.fn(),
    ...over,
  } satisfies MessageListProps<Row, null, { reminderType: number }>;
}

describe("MessageList", () => {
  it("draws rows keyed by clientMsgNo with the date, unread and history dividers", () => {
    const messages = [row("a", ts(7)), row("b", ts(7, 11)), row("c", ts(8)), row("d", ts(8, 12))];
    const { container } = render(
      <MessageList
        {...props(messages, { unreadDividerBeforeKey: "c", historySplitAfterKey: "b" })}
      />,
    );
    expect(
      [...container.querySelectorAll("[data-key]")].map((e) => e.getAttribute("data-key")),
    ).toEqual(["a", "b", "c", "d"]);
    expect(screen.getByText("03月07日")).toBeInTheDocument();
    expect(screen.getByText("03月08日")).toBeInTheDocument();
    const text = container.querySelector("#viewport")?.textContent ?? "";
    expect(text.indexOf("以上为历史消息")).toBeGreaterThan(text.indexOf("b"));
    expect(text.indexOf("以下为新消息")).toBeLessThan(text.indexOf("c"));
    expect(container.querySelector("#d")).toHaveStyle({ marginBottom: "15px" });
  });

  it("a message without a cell is an empty row 1 px high, and markup in texts stays text", () => {
    const { container } = render(
      <MessageList
        {...props([row("x", ts(7), { text: "none" }), row("y", ts(7), { text: "<b>hi</b>" })])}
      />,
    );
    expect(container.querySelector("#x > div")).toHaveStyle({ height: "1px" });
    expect(screen.getByText("<b>hi</b>")).toBeInTheDocument();
    expect(container.querySelector("b")).toBeNull();
  });

  it("re-renders only the row whose wrap was replaced", () => {
    const messages = [row("a", ts(7)), row("b", ts(7)), row("c", ts(7))];
    const view = render(<MessageList {...props(messages)} />);
    renders.length = 0;
    const acked = [messages[0] as Row, { ...(messages[1] as Row) }, messages[2] as Row];
    view.rerender(<MessageList {...props(acked)} />);
    expect(renders).toEqual(["b"]);
  });

  it("flashes a located row until its animation ends", () => {
    const onRemindEnd = vi.fn();
    const m = row("a", ts(7), { locateRemind: true });
    const { container } = render(<MessageList {...props([m], { onRemindEnd })} />);
    const item = container.querySelector("#a");
    expect(item).toHaveClass("vn-message-item-reminder");
    // jsdom has no AnimationEvent, so React listens for the prefixed name
    if (item) fireEvent(item, new Event("webkitAnimationEnd", { bubbles: true }));
    expect(onRemindEnd).toHaveBeenCalledWith(m);
  });

  it("shows the back button while a jump can be undone, and the drop overlay with the title", () => {
    render(
      <MessageList {...props([row("a", ts(7))], { showJumpBack: true, fileDragEnter: true })} />,
    );
    expect(screen.getByTitle("返回跳转前的位置")).toHaveAttribute("aria-hidden", "false");
    const exact = { normalizer: getDefaultNormalizer({ collapseWhitespace: false, trim: false }) };
    expect(screen.getByText("发送给 \u00a0 Team", exact)).toBeInTheDocument();
  });

  it("shows one reminder button per type with its picture and count", () => {
    const reminders = [{ reminderType: 1 }, { reminderType: 1 }, { reminderType: 2 }];
    render(<MessageList {...props([row("a", ts(7))], { reminders })} />);
    expect(screen.getByTitle("有人@我")).toHaveTextContent("2");
    expect(screen.getByTitle("入群申请")).toHaveTextContent("1");
    const picture = (title: string) => screen.getByTitle(title).querySelector("img")?.src;
    expect(picture("有人@我")).toMatch(/\/reminder\/mention\.png$/);
    expect(picture("入群申请")).toMatch(/\/reminder\/group_apply\.png$/);
  });

  it("the way down carries the whole unread count", () => {
    render(<MessageList {...props([row("a", ts(7))], { unreadCount: 150 })} />);
    expect(screen.getByTitle("回到底部")).toHaveTextContent("150");
  });

  it("has the list watch its top again at each new topReadOn", () => {
    const onStartReached = vi.fn();
    const messages = [row("a", ts(7)), row("b", ts(7, 11))];
    const view = render(<MessageList {...props(messages, { onStartReached, topReadOn: 0 })} />);
    expect(onStartReached).toHaveBeenCalledTimes(1);
    view.rerender(<MessageList {...props(messages, { onStartReached, topReadOn: 0 })} />);
    expect(onStartReached).toHaveBeenCalledTimes(1);
    view.rerender(<MessageList {...props(messages, { onStartReached, topReadOn: 1 })} />);
    expect(onStartReached).toHaveBeenCalledTimes(2);
  });
});
