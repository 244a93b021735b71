// @vitest-environment jsdom
import { act, fireEvent, render, screen } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import type { Contact } from "../core/data_source";
import { ContactsSelect, type FinishButtonContext } from "./ContactsSelect";

const contacts: Contact[] = [
  { uid: "u_alice", name: "Alice", remark: "", status: 1 },
  { uid: "u_bob", name: "Bob", remark: "", status: 2 },
  { uid: "u_carol", name: "Carol", remark: "卡罗" },
];

describe("the contacts picker", () => {
  it("完成 waits for a choice and for its owner's work, then hands over the chosen contacts", () => {
    const onFinished = vi.fn();
    let owner: FinishButtonContext | undefined;
    render(
      <ContactsSelect
        showHeader
        showFinishButton
        contacts={contacts}
        avatarOf={(uid) => `avatar/${uid}`}
        onFinishButtonContext={(context) => (owner = context)}
        onFinished={onFinished}
      />,
    );
    const rows = screen.getAllByRole("checkbox").map((row) => row.textContent);
    expect(rows).toEqual(["Alice", "卡罗"]);
    const finish = screen.getByRole("button", { name: "完成" });
    expect(finish).toBeDisabled();

    fireEvent.click(screen.getByRole("checkbox", { name: "Alice" }));
    expect(finish).toBeEnabled();
    act(() => owner?.loading(true));
    expect(finish).toBeDisabled();
    act(() => owner?.loading(false));
    act(() => owner?.disable(true));
    expect(finish).toBeDisabled();
    act(() => owner?.disable(false));

    fireEvent.click(finish);
    expect(onFinished).toHaveBeenCalledWith([
      { id: "u_alice", name: "Alice", avatar: "avatar/u_alice" },
    ]);
  });
});
