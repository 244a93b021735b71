// @vitest-environment jsdom
import { act, fireEvent, render, screen } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { Channel } from "../../im/model/channel";
import type { BaseContext } from "../../core/base_context";
import { joinOrgPageURL } from "./join_org";
import { VnBase } from "./VnBase";

const source = {
  recent: () => [
    {
      channel: new Channel("g1", 2),
      timestamp: 1,
      title: "项目组",
      displayName: "项目组",
      top: false,
      avatar: "",
    },
  ],
  friends: async () => [],
  onChannelInfo: () => () => {},
};

function mount() {
  let base: BaseContext | undefined;
  render(<VnBase onContext={(c) => (base = c)} conversationSource={source} />);
  if (!base) throw new Error("no base context");
  return base;
}

describe("base context", () => {
  it("the confirmation runs its action on 确定 only, and reports 取消", async () => {
    const base = mount();
    const onOk = vi.fn();
    const onCancel = vi.fn();
    act(() => base.showAlert({ content: "是否重新发送？", onOk, onCancel }));
    fireEvent.click(await screen.findByText("取消"));
    expect([onOk.mock.calls.length, onCancel.mock.calls.length]).toEqual([0, 1]);
    act(() => base.showAlert({ content: "是否重新发送？", onOk, onCancel }));
    fireEvent.click(await screen.findByText("确定"));
    expect([onOk.mock.calls.length, onCancel.mock.calls.length]).toEqual([1, 1]);
  });

  it("the conversation picker gives the chosen channels, and nothing once nothing is chosen", async () => {
    const base = mount();
    const finished = vi.fn();
    act(() => base.showConversationSelect(finished, "分享"));
    expect(await screen.findByText("分享")).toBeInTheDocument();
    fireEvent.click(screen.getByText("项目组"));
    fireEvent.click(screen.getByText("确定(1)"));
    expect(finished).toHaveBeenLastCalledWith([new Channel("g1", 2)]);
    act(() => base.showConversationSelect(finished));
    fireEvent.click(await screen.findByTestId("conversation-select-finish"));
    expect(finished).toHaveBeenLastCalledWith([]);
  });

  it("the join page's address drops v1/ from the REST base", () => {
    expect(joinOrgPageURL("https://chat.example/api/v1/", "o1", "u1", "c&d")).toBe(
      "https://chat.example/api/web/join_org.html?org_id=o1&uid=u1&code=c%26d",
    );
    expect(joinOrgPageURL("varnik://app/v1/", "o1", "u1", "c")).toBeUndefined();
    expect(joinOrgPageURL("javascript:alert(1)//v1/", "o1", "u1", "c")).toBeUndefined();
  });
});
