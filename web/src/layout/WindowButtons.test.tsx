// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { WindowButtons, type WindowControls } from "./WindowButtons";

afterEach(cleanup);

function fakeControls(maximized: boolean): WindowControls {
  return {
    minimize: vi.fn(async () => null),
    maximize: vi.fn(async () => null),
    unmaximize: vi.fn(async () => null),
    isMaximized: vi.fn(async () => maximized),
    close: vi.fn(async () => null),
  };
}

describe("the main window's buttons", () => {
  it("are absent outside the desktop program", () => {
    render(<WindowButtons />);
    expect(screen.queryByTestId("window-buttons")).toBeNull();
  });

  it.each([
    { maximized: false, expected: "maximize" as const, not: "unmaximize" as const },
    { maximized: true, expected: "unmaximize" as const, not: "maximize" as const },
  ])(
    "最大化/还原 on a window maximised $maximized: $expected",
    async ({ maximized, expected, not }) => {
      const controls = fakeControls(maximized);
      render(<WindowButtons controls={controls} />);
      fireEvent.click(screen.getByRole("button", { name: "最大化/还原" }));
      await waitFor(() => expect(controls[expected]).toHaveBeenCalledTimes(1));
      expect(controls[not]).not.toHaveBeenCalled();
    },
  );

  it("最小化 and 关闭 reach the window", () => {
    const controls = fakeControls(false);
    render(<WindowButtons controls={controls} />);
    fireEvent.click(screen.getByRole("button", { name: "最小化" }));
    fireEvent.click(screen.getByRole("button", { name: "关闭" }));
    expect(controls.minimize).toHaveBeenCalledTimes(1);
    expect(controls.close).toHaveBeenCalledTimes(1);
  });
});
