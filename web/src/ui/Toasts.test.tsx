// @vitest-environment jsdom
import { act, render, screen } from "@testing-library/react";
import { StrictMode } from "react";
import { describe, expect, it } from "vitest";
import { showToast } from "./toast";
import { ToastProviders } from "./Toasts";

describe("ToastProviders", () => {
  it("shows the toasts raised before and while its layer loads", async () => {
    render(
      <StrictMode>
        <ToastProviders>
          <p>screen</p>
        </ToastProviders>
      </StrictMode>,
    );
    expect(document.querySelector("[data-base-ui-toast-viewport], [role=region]")).toBeNull();
    act(() => showToast("error", "二维码已过期"));
    act(() => showToast("info", "请重新扫码"));
    expect(await screen.findByText("二维码已过期")).toBeTruthy();
    expect(await screen.findByText("请重新扫码")).toBeTruthy();
    expect(screen.getByText("screen")).toBeTruthy();
  });
});
