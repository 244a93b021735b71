// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { ChatMenusPopover, type ChatMenu } from "./ChatMenusPopover";

afterEach(cleanup);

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
