// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { useState } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { TOOLTIP_DELAY_MS } from "../../ui/Tooltip";
import { ChatMenusPopover, type ChatMenu } from "./ChatMenusPopover";

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

function openMenu(menus: ChatMenu[], onOpenChange = () => {}) {
  render(
    <ChatMenusPopover
      open
      onOpenChange={onOpenChange}
      menus={() => menus}
      trigger={<span>+</span>}
    />,
  );
}

describe("the chat page's + menu", () => {
  it("shows nothing while no module has added an entry", () => {
    openMenu([]);
    expect(screen.getByTestId("chat-add")).toBeInTheDocument();
    expect(document.body.textContent).toBe("+");
  });

  it("lists the entries modules add; a click runs the entry and closes the menu", () => {
    const start = vi.fn();
    const onOpenChange = vi.fn();
    openMenu([{ title: "发起群聊", onClick: start }, { title: "添加朋友" }], onOpenChange);
    expect(screen.getByRole("button", { name: "添加朋友" })).toBeInTheDocument();
    fireEvent.click(screen.getByRole("button", { name: "发起群聊" }));
    expect(start).toHaveBeenCalledTimes(1);
    expect(onOpenChange).toHaveBeenCalledWith(false);
  });
});

describe("the + button's tooltip", () => {
  function Page() {
    const [open, setOpen] = useState(false);
    return (
      <ChatMenusPopover
        open={open}
        onOpenChange={setOpen}
        menus={() => [{ title: "添加朋友" }]}
        trigger={<span>+</span>}
      />
    );
  }
  const rest = () => act(() => vi.advanceTimersByTime(TOOLTIP_DELAY_MS));
  const tooltip = () => screen.queryByRole("tooltip")?.textContent;

  it("shows 更多 when the pointer rests, and not over the menu the button opens", async () => {
    vi.useFakeTimers();
    render(<Page />);
    const button = screen.getByTestId("chat-add");
    fireEvent.mouseEnter(button);
    await rest();
    expect(tooltip()).toBe("更多");
    fireEvent.mouseDown(button);
    fireEvent.click(button);
    expect(screen.getByRole("button", { name: "添加朋友" })).toBeInTheDocument();
    expect(tooltip()).toBeUndefined();
    // the pointer leaves over the menu and comes back while it is open: still nothing
    fireEvent.mouseLeave(button);
    fireEvent.mouseEnter(button);
    await rest();
    expect(tooltip()).toBeUndefined();
  });
});
