// @vitest-environment jsdom
import { act, fireEvent, render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { describe, expect, it, vi } from "vitest";
import type { MessageInputContext } from "../screen/conversation_context";
import { MessageInput, type InputMember } from "./MessageInput";

function setup(members: InputMember[] = []) {
  const onSend = vi.fn();
  const toast = vi.fn();
  let input: MessageInputContext | undefined;
  render(
    <MessageInput
      members={members}
      toolbar={null}
      onContext={(i) => (input = i)}
      onSend={onSend}
      toast={toast}
      avatarOf={(uid) => `avatar/${uid}`}
    />,
  );
  // the box is drawn anew after changes from outside it: always the current one
  const box = () => screen.getByPlaceholderText("发送消息...") as HTMLTextAreaElement;
  const type = (value: string) => {
    fireEvent.change(box(), {
      target: { value, selectionStart: value.length, selectionEnd: value.length },
    });
  };
  return {
    onSend,
    toast,
    box,
    type,
    input: () => {
      if (!input) throw new Error("no input");
      return input;
    },
  };
}

describe("message input", () => {
  it("Enter sends and empties the box; Shift+Enter sends too; Tab is swallowed", () => {
    const { onSend, box, type } = setup();
    type("hello");
    fireEvent.keyDown(box(), { key: "Enter" });
    expect(onSend).toHaveBeenCalledWith("hello", undefined);
    expect(box().value).toBe("");
    type("again");
    fireEvent.keyDown(box(), { key: "Enter", shiftKey: true });
    expect(onSend).toHaveBeenLastCalledWith("again", undefined);
    const tab = new KeyboardEvent("keydown", { key: "Tab", bubbles: true, cancelable: true });
    box().dispatchEvent(tab);
    expect(tab.defaultPrevented).toBe(true);
  });

  it("Ctrl+Enter appends a line break instead of sending", () => {
    const { onSend, box, type } = setup();
    type("line one");
    fireEvent.keyDown(box(), { key: "Enter", keyCode: 13, ctrlKey: true });
    expect(onSend).not.toHaveBeenCalled();
    expect(box().value).toBe("line one\n");
  });

  it("1,001 characters stay in the box with the error toast; blanks are not sent but emptied", () => {
    const { onSend, toast, box, type } = setup();
    type("a".repeat(1001));
    fireEvent.keyDown(box(), { key: "Enter" });
    expect(toast).toHaveBeenCalledWith("输入内容长度不能大于1000字符！");
    expect(box().value).toHaveLength(1001);
    type("   ");
    fireEvent.keyDown(box(), { key: "Enter" });
    expect(onSend).not.toHaveBeenCalled();
    expect(box().value).toBe("");
  });

  it("mentions added through the input reach the record; the send button follows the value", () => {
    const { onSend, input } = setup([{ uid: "u1", name: "Ann" }]);
    const button = screen.getByTestId("send-button");
    expect(button).toBeDisabled();
    act(() => input().insertText("hi "));
    act(() => input().addMention("u1", "Ann"));
    act(() => input().addMention("u2", ""));
    expect(input().text()).toBe("hi @[Ann] ");
    expect(button).toBeEnabled();
    fireEvent.click(button);
    expect(onSend).toHaveBeenCalledWith("hi @Ann ", { all: false, uids: ["u1"] });
  });

  it("typing @ opens 所有人 and the members; choosing one records it", async () => {
    const user = userEvent.setup();
    const { onSend, box } = setup([
      { uid: "u1", name: "Ann" },
      { uid: "u2", name: "Bob" },
    ]);
    await user.click(box());
    await user.keyboard("@");
    const rows = await screen.findAllByTestId("mention-suggestion");
    expect(rows.map((r) => r.textContent)).toEqual(["所有人", "Ann", "Bob"]);
    await user.keyboard("B");
    const [row] = await screen.findAllByTestId("mention-suggestion");
    if (!row) throw new Error("no row");
    expect(row.textContent).toBe("Bob");
    await user.click(row);
    expect(box().value).toBe("@Bob ");
    fireEvent.keyDown(box(), { key: "Enter" });
    expect(onSend).toHaveBeenCalledWith("@Bob ", { all: false, uids: ["u2"] });
  });

  it("without members there is no suggestion list", () => {
    const { type } = setup([]);
    type("@");
    expect(screen.queryAllByTestId("mention-suggestion")).toHaveLength(0);
  });
});
