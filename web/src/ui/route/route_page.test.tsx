// @vitest-environment jsdom
import { act, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { pushChoicePage } from "./choice_page";
import { RoutePage } from "./RoutePage";
import type { RoutePageModel } from "./route_page_model";

function must<T>(value: T | undefined | null): T {
  if (value === undefined || value === null) throw new Error("missing");
  return value;
}

function mountPage() {
  let page: RoutePageModel<unknown> | undefined;
  const onClose = vi.fn();
  render(
    <RoutePage
      title="聊天信息（3）"
      onClose={onClose}
      onPage={(p) => (page = p)}
      render={() => <div>根内容</div>}
    />,
  );
  return { page: () => must(page), onClose };
}

const heading = () => screen.getByRole("heading").textContent;

describe("settings page stack", () => {
  it("two pushes and two backs return to the root; the header follows the top page", () => {
    const { page, onClose } = mountPage();
    expect(heading()).toBe("聊天信息（3）");
    fireEvent.click(screen.getByTitle("关闭"));
    expect(onClose).toHaveBeenCalledTimes(1);
    expect(screen.queryByTitle("返回")).toBeNull();

    act(() => page().push(<div>第一页</div>, { title: "群聊名称" }));
    act(() => page().push(<div>第二页</div>, { title: "群公告" }));
    expect(heading()).toBe("群公告");
    expect(screen.getByText("第二页")).toBeVisible();
    expect(screen.queryByText("第一页")).toBeNull();
    expect(screen.queryByTitle("关闭")).toBeNull();

    fireEvent.click(screen.getByTitle("返回"));
    expect(heading()).toBe("群聊名称");
    fireEvent.click(screen.getByTitle("返回"));
    expect(heading()).toBe("聊天信息（3）");
    expect(screen.queryByTitle("返回")).toBeNull();
    expect(screen.getByText("根内容")).toBeVisible();
    expect(page().queue.viewCount()).toBe(0);
  });

  it("the finish button: its owner gets control before the push, disables it and sees clicks", () => {
    const { page } = mountPage();
    const onFinish = vi.fn();
    let control: { disable(flag: boolean): void; loading(flag: boolean): void } | undefined;
    act(() =>
      page().push(<div>编辑</div>, {
        title: "备注",
        showFinishButton: true,
        onFinish,
        onFinishContext: (c) => {
          control = c;
          c.disable(true);
        },
      }),
    );
    const finish = screen.getByRole("button", { name: "完成" });
    expect(finish).toBeDisabled();
    fireEvent.click(finish);
    expect(onFinish).not.toHaveBeenCalled();
    act(() => must(control).disable(false));
    fireEvent.click(screen.getByRole("button", { name: "完成" }));
    expect(onFinish).toHaveBeenCalledTimes(1);
    act(() => must(control).loading(true));
    expect(screen.getByRole("button", { name: "完成" })).toHaveAttribute("aria-busy", "true");
    act(() => page().popToRoot());
    expect(screen.queryByRole("button", { name: "完成" })).toBeNull();
  });

  it("a choice page: grey until something is chosen; a failed choice stays, an applied one goes back", async () => {
    const { page } = mountPage();
    const answers = [false, true];
    const apply = vi.fn(async (_ids: string[]) => answers.shift() ?? false);
    act(() =>
      pushChoicePage(
        page(),
        "删除群成员",
        (choose) => (
          <button type="button" onClick={() => choose(["u1", "u2"])}>
            选两个
          </button>
        ),
        apply,
      ),
    );
    const finish = () => screen.getByRole("button", { name: "完成" });
    expect(finish()).toBeDisabled();
    fireEvent.click(screen.getByText("选两个"));
    expect(finish()).toBeEnabled();

    fireEvent.click(finish());
    await waitFor(() => expect(apply).toHaveBeenCalledTimes(1));
    await waitFor(() => expect(finish()).not.toHaveAttribute("aria-busy", "true"));
    expect(heading()).toBe("删除群成员");

    fireEvent.click(finish());
    await waitFor(() => expect(heading()).toBe("聊天信息（3）"));
    expect(apply.mock.calls).toEqual([[["u1", "u2"]], [["u1", "u2"]]]);
  });
});
