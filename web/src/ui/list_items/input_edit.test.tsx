// @vitest-environment jsdom
import { act, fireEvent, render, screen } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { finishDisabled } from "./input_edit";
import { inputEditPush } from "./input_edit_push";
import { RoutePage } from "../route/RoutePage";
import type { RoutePageModel } from "../route/route_page_model";

function must<T>(value: T | undefined | null): T {
  if (value === undefined || value === null) throw new Error("missing");
  return value;
}

describe("the text editor's finish button", () => {
  it.each([
    ["empty, not allowed", "", 20, false, true],
    ["empty, allowed", "", 15, true, false],
    ["20 of 20", "一".repeat(20), 20, false, false],
    ["21 of 20", "一".repeat(21), 20, false, true],
    ["no maximum", "x".repeat(500), undefined, false, false],
  ])("%s", (_n, text, max, allowEmpty, disabled) => {
    expect(finishDisabled(text, max, allowEmpty)).toBe(disabled);
  });
});

function mount() {
  let page: RoutePageModel<unknown> | undefined;
  render(<RoutePage title="聊天信息" onPage={(p) => (page = p)} render={() => <div>根</div>} />);
  return () => must(page);
}

describe("inputEditPush", () => {
  it("starts disabled, enables on edit, finishes with the text and pops", async () => {
    const page = mount();
    const onFinish = vi.fn(async () => {});
    act(() => inputEditPush(page(), "项目组", onFinish, "群名称", 20, false, false, "群聊名称"));
    expect(screen.getByRole("heading")).toHaveTextContent("群聊名称");
    expect(screen.getByRole("button", { name: "完成" })).toBeDisabled();
    fireEvent.change(screen.getByRole("textbox"), { target: { value: "一".repeat(21) } });
    expect(screen.getByRole("button", { name: "完成" })).toBeDisabled();
    fireEvent.change(screen.getByRole("textbox"), { target: { value: "新名字" } });
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "完成" })));
    expect(onFinish).toHaveBeenCalledWith("新名字");
    expect(screen.getByRole("heading")).toHaveTextContent("聊天信息");
  });

  it("a failed finish leaves the page open and usable again", async () => {
    const page = mount();
    const onFinish = vi.fn(async () => Promise.reject(new Error("拒绝")));
    act(() => inputEditPush(page(), "", onFinish, "昵称", 10, true, false, "我在本群的昵称"));
    fireEvent.change(screen.getByRole("textbox"), { target: { value: "小A" } });
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "完成" })));
    expect(onFinish).toHaveBeenCalledWith("小A");
    expect(screen.getByRole("heading")).toHaveTextContent("我在本群的昵称");
    expect(screen.getByRole("button", { name: "完成" })).toBeEnabled();
  });
});
