// @vitest-environment jsdom
import { act, cleanup, render, screen, waitFor } from "@testing-library/react";
import { renderToString } from "react-dom/server";
import { afterEach, describe, expect, it, vi } from "vitest";
import { RUZoz } from "../core/ruzoz";
import { ToastProviders } from "../ui/Toasts";
import { AppLayout } from "./AppLayout";
import { MainBase } from "./MainBase.page";

const label = vi.hoisted(() => ({ value: "main" as string | undefined }));
vi.mock("../native", async (importOriginal) => {
  const native = await importOriginal<typeof import("../native")>();
  return {
    ...native,
    windowLabel: () => {
      if (label.value === undefined) throw new Error("no label");
      return label.value;
    },
  };
});

afterEach(() => {
  cleanup();
  RUZoz.loginInfo.token = "";
  RUZoz.loginInfo.uid = "";
  history.replaceState(null, "", "/");
  label.value = "main";
});

describe("AppLayout", () => {
  it("a signed-in record without its uid yet: 正在初始化", () => {
    RUZoz.loginInfo.token = "t";
    RUZoz.loginInfo.uid = "";
    render(<AppLayout />);
    expect(screen.getByText(/正在初始化/)).toBeTruthy();
  });

  it("ready at once: the first render is the screen, with no frame of the loading screen before", () => {
    // no effect runs in a render to a string: what it holds is the first frame's content
    expect(renderToString(<AppLayout />)).toContain("等待登录...");
  });

  it("a signed-out main window: 等待登录...", () => {
    render(<AppLayout />);
    expect(screen.getByText(/等待登录\.\.\./)).toBeTruthy();
  });

  it("the login role without a login module: the error block with the window's location", () => {
    label.value = undefined;
    history.replaceState(null, "", "/index.html#/login");
    render(<AppLayout />);
    expect(screen.getByText("错误：没有找到登录模块！")).toBeTruthy();
    expect(screen.getByText("windowLabel: unknown")).toBeTruthy();
    expect(screen.getByText("hash: #/login")).toBeTruthy();
    expect(screen.getByText("pathname: /index.html")).toBeTruthy();
  });

  it("signed in: the main page inside the base context, kept as the application's while mounted", async () => {
    RUZoz.loginInfo.token = "t";
    RUZoz.loginInfo.uid = "u_alice";
    const { unmount } = render(
      <ToastProviders>
        <AppLayout Main={({ banner }) => <MainBase>{banner}</MainBase>} />
      </ToastProviders>,
    );
    await waitFor(() => expect(RUZoz.shared.baseContext).toBeDefined());
    act(() => RUZoz.shared.baseContext?.showAlert({ content: "是否重新发送？" }));
    expect(await screen.findByText("是否重新发送？")).toBeTruthy();
    unmount();
    expect(RUZoz.shared.baseContext).toBeUndefined();
  });
});
