// @vitest-environment jsdom
import { cleanup, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { RUZoz } from "../../core/ruzoz";
import { ChatMenusPopover } from "./ChatMenusPopover";

const SID = "test.chatmenu";

afterEach(() => {
  cleanup();
  RUZoz.endpointManager.removeMethod(SID);
});

function openMenu() {
  render(<ChatMenusPopover open onOpenChange={() => {}} trigger={<span>+</span>} />);
}

describe("the chat page's + menu", () => {
  it("shows nothing while no module has added an entry", () => {
    openMenu();
    expect(screen.getByTestId("chat-add")).toBeInTheDocument();
    expect(document.body.textContent).toBe("+");
  });

  it("lists the entries modules add", () => {
    RUZoz.shared.chatMenusRegister(SID, () => ({ title: "发起群聊" }));
    openMenu();
    expect(screen.getByRole("button", { name: "发起群聊" })).toBeInTheDocument();
  });
});
