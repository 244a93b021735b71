// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from "vitest";
import { appToasts } from "../../ui/toast";
import { installMockNative } from "../../native/mock";
import { pagePictureActions } from "./context_menus";

afterEach(() => {
  vi.unstubAllGlobals();
});

describe("the message menu's image 复制 in the page", () => {
  it.each([
    ["the native copy", true, true, [["success", "图片已复制到剪贴板"]]],
    ["a failed native copy, then the fetch", false, true, [["success", "图片已复制到剪贴板"]]],
    [
      "every way failing",
      false,
      false,
      [
        ["error", "加载图片失败"],
        ["error", "复制图片失败，请重试"],
      ],
    ],
  ])("%s: the clipboard routine tells the user", async (_name, nativeOK, fetchOK, toasts) => {
    const { mock, uninstall } = installMockNative("main");
    mock.onInvoke("copy_image_to_clipboard", () => {
      if (!nativeOK) throw new Error("unreachable");
      return null;
    });
    const png = new Blob(["png"], { type: "image/png" });
    vi.stubGlobal("fetch", async () => ({
      ok: fetchOK,
      status: fetchOK ? 200 : 404,
      blob: async () => png,
    }));
    vi.stubGlobal(
      "ClipboardItem",
      class {
        constructor(readonly items: Record<string, Blob>) {}
      },
    );
    // a picture that does not load (the canvas way's first step)
    vi.stubGlobal(
      "Image",
      class {
        onerror: (() => void) | null = null;
        set src(_url: string) {
          queueMicrotask(() => this.onerror?.());
        }
      },
    );
    Object.defineProperty(navigator, "clipboard", {
      configurable: true,
      value: { write: async () => {} },
    });
    const shown: string[][] = [];
    const add = vi.spyOn(appToasts, "add").mockImplementation(({ type, title }) => {
      shown.push([String(type), String(title)]);
      return "";
    });
    try {
      await pagePictureActions.copyImage("https://chat.test/file/a.png").catch(() => {});
    } finally {
      add.mockRestore();
      uninstall();
    }
    expect(shown).toEqual(toasts);
    expect(mock.callsOf("invoke").map((c) => c.cmd)).toEqual(["copy_image_to_clipboard"]);
  });
});
