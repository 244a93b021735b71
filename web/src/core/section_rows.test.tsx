// @vitest-environment jsdom
import { fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { AlertOptions, BaseContext } from "./base_context";
import { RUZoz } from "./ruzoz";
import type { Row } from "./section_manager";
import { confirmRow, switchRow } from "./section_rows";

function draw(row: Row) {
  const Cell = row.cell;
  return render(<Cell {...row.properties} />);
}

afterEach(() => {
  RUZoz.shared.baseContext = undefined;
});

describe("the settings rows", () => {
  it.each([
    ["确定", true],
    ["取消", false],
  ])("a warning row asks first; answered %s, it acts: %s", (answer, acts) => {
    const asked: AlertOptions[] = [];
    RUZoz.shared.baseContext = {
      showAlert: (options: AlertOptions) => asked.push(options),
    } as unknown as BaseContext;
    const act = vi.fn();
    draw(confirmRow("exit", "删除并退出", "退出后不会通知群里其他成员", act));
    fireEvent.click(screen.getByText("删除并退出"));
    expect(asked.map((a) => a.content)).toEqual(["退出后不会通知群里其他成员"]);
    expect(act).not.toHaveBeenCalled();
    if (answer === "确定") asked[0]?.onOk?.();
    else asked[0]?.onCancel?.();
    expect(act).toHaveBeenCalledTimes(acts ? 1 : 0);
  });

  it("a switch hands on the new state and reads the page again once it is applied", async () => {
    let finish: () => void = () => {};
    const apply = vi.fn(() => new Promise<void>((resolve) => (finish = resolve)));
    const page = { refresh: vi.fn() };
    draw(switchRow("消息免打扰", false, apply, page));
    fireEvent.click(screen.getByRole("switch"));
    expect(apply).toHaveBeenCalledWith(true);
    expect(page.refresh).not.toHaveBeenCalled();
    finish();
    await waitFor(() => expect(page.refresh).toHaveBeenCalledTimes(1));
  });
});
