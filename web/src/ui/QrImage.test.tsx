// @vitest-environment jsdom
import { render, screen, waitFor } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { QrImage } from "./QrImage";

describe("QR image", () => {
  it("keeps the code's place until the encoder has loaded, then draws it and says so once", async () => {
    const onShown = vi.fn();
    const { container } = render(
      <QrImage text="vn://login/q1" color="#000000" size={160} onShown={onShown} />,
    );
    expect(container.firstElementChild).toHaveAttribute("aria-busy", "true");
    expect(onShown).not.toHaveBeenCalled();
    const code = await waitFor(() => screen.getByRole("img", { name: "登录二维码" }));
    expect(code).toHaveAttribute("data-qrcode", "vn://login/q1");
    expect(code.querySelector("path")?.getAttribute("d")).toMatch(/^M\d+ \d+h1v1h-1z/);
    expect(onShown).toHaveBeenCalledOnce();
  });
});
