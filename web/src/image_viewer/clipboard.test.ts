import { describe, expect, it, vi } from "vitest";
import { CanvasCopyError, copyImageToClipboard, type ClipboardEnv } from "./clipboard";

const png = new Blob(["png"], { type: "image/png" });
const ok = { ok: true, status: 200, blob: async () => png };
const notFound = { ok: false, status: 404, blob: async () => png };

type Way = "ok" | "fail" | "absent";

interface Case {
  name: string;
  native: Way;
  fetch: "ok" | "404" | "absent";
  canvas: "ok" | "load" | "context" | "absent";
  clipboard: "ok" | "refuse" | "absent";
  toasts: string[];
  resolves: boolean;
}

const cases: Case[] = [
  {
    name: "native copy",
    native: "ok",
    fetch: "ok",
    canvas: "ok",
    clipboard: "ok",
    toasts: ["图片已复制到剪贴板"],
    resolves: true,
  },
  {
    name: "native fails → fetch",
    native: "fail",
    fetch: "ok",
    canvas: "ok",
    clipboard: "ok",
    toasts: ["图片已复制到剪贴板"],
    resolves: true,
  },
  {
    name: "outside the program → fetch",
    native: "absent",
    fetch: "ok",
    canvas: "ok",
    clipboard: "ok",
    toasts: ["图片已复制到剪贴板"],
    resolves: true,
  },
  {
    name: "fetch 404 → canvas",
    native: "fail",
    fetch: "404",
    canvas: "ok",
    clipboard: "ok",
    toasts: ["图片已复制到剪贴板"],
    resolves: true,
  },
  {
    name: "fetch 404, picture does not load",
    native: "fail",
    fetch: "404",
    canvas: "load",
    clipboard: "ok",
    toasts: ["加载图片失败", "复制图片失败，请重试"],
    resolves: false,
  },
  {
    name: "no 2-D context",
    native: "absent",
    fetch: "404",
    canvas: "context",
    clipboard: "ok",
    toasts: ["无法创建Canvas上下文", "复制图片失败，请重试"],
    resolves: false,
  },
  {
    name: "clipboard refuses: the failure is shown once",
    native: "fail",
    fetch: "404",
    canvas: "ok",
    clipboard: "refuse",
    toasts: ["复制图片失败，请重试"],
    resolves: false,
  },
  {
    name: "clipboard takes no items",
    native: "fail",
    fetch: "ok",
    canvas: "ok",
    clipboard: "absent",
    toasts: ["当前环境不支持剪贴板操作", "复制图片失败，请重试"],
    resolves: false,
  },
];

function envOf(c: Case) {
  const toasts: string[] = [];
  const written: Record<string, Blob>[] = [];
  let writes = 0;
  const env: ClipboardEnv = {
    nativeCopy:
      c.native === "absent"
        ? undefined
        : vi.fn(async () => {
            if (c.native === "fail") throw "unsupported url: x";
          }),
    fetch: c.fetch === "absent" ? undefined : vi.fn(async () => (c.fetch === "ok" ? ok : notFound)),
    writeItems:
      c.clipboard === "absent"
        ? undefined
        : async (items) => {
            writes++;
            if (c.clipboard === "refuse") throw new Error("NotAllowedError");
            written.push(items);
          },
    drawAsPng:
      c.canvas === "absent"
        ? undefined
        : async () => {
            if (c.canvas === "load") throw new CanvasCopyError("加载图片失败");
            if (c.canvas === "context") throw new CanvasCopyError("无法创建Canvas上下文");
            return png;
          },
    toast: (_kind, text) => toasts.push(text),
  };
  return { env, toasts, written, writes: () => writes };
}

describe("copyImageToClipboard", () => {
  it.each(cases)("$name", async (c) => {
    const { env, toasts } = envOf(c);
    const run = copyImageToClipboard("http://127.0.0.1/x.png", env);
    if (c.resolves) await expect(run).resolves.toBeUndefined();
    else await expect(run).rejects.toThrow("复制图片失败，请重试");
    expect(toasts).toEqual(c.toasts);
  });

  it("the fetched body goes under its own type; the canvas way under image/png", async () => {
    const jpeg = new Blob(["j"], { type: "image/jpeg" });
    const written: string[][] = [];
    const base: ClipboardEnv = {
      writeItems: async (items) => void written.push(Object.keys(items)),
      drawAsPng: async () => png,
      toast: () => {},
    };
    await copyImageToClipboard("a", {
      ...base,
      fetch: async () => ({ ok: true, status: 200, blob: async () => jpeg }),
    });
    await copyImageToClipboard("b", {
      ...base,
      fetch: async () => ({ ok: false, status: 500, blob: async () => jpeg }),
    });
    expect(written).toEqual([["image/jpeg"], ["image/png"]]);
  });
});
