import { describe, expect, it, vi } from "vitest";
import { FileContent, ImageContent } from "../im/model/contents/media";
import {
  downloadAddress,
  saveDialogName,
  saveReceivedFile,
  type FileSaveDeps,
} from "./file_download";
import { fileLookOf, fileSizeText } from "./file_types";
import { contentToSend, previewLoaded, sendStateOf } from "./send_preview";

describe("file texts", () => {
  it.each([
    [0, "0 B"],
    [1023, "1023 B"],
    [1024, "1.00 KB"],
    [1_048_575, "1024.00 KB"],
    [1_048_576, "1.00 M"],
    [1_073_741_824, "1.00G"],
    [5 * 1_073_741_824 + 1_073_741_824 / 2, "5.50G"],
  ])("%d bytes read %s", (bytes, text) => {
    expect(fileSizeText(bytes)).toBe(text);
  });

  it.each([
    ["report.PDF", "pdf", "#FF5B10", "rgb(255, 91, 16)"],
    ["a.b.docx", "word", "#497EF7", "rgb(73, 126, 247)"],
    ["sheet.xls", "excel", "#27CCA3", "rgb(39, 204, 163)"],
    ["talk.ppt", "ppt", "#FF7A45", "rgb(255, 182, 24)"],
    ["slides.pptx", "plain", "#8A94A6", "rgb(255, 182, 24)"],
    ["notes", "plain", "#8A94A6", "rgb(255, 182, 24)"],
    ["pack.zip", "zip", "#F5A94E", "rgb(234, 156, 112)"],
    ["pack.rar", "rar", "#F5A94E", "rgb(245, 180, 80)"],
    ["photo.JPEG", "image", "#8A94A6", "rgb(255, 182, 24)"],
  ])("%s is %s", (name, kind, cell, tile) => {
    const look = fileLookOf(name);
    expect([look.kind, look.cellColor, look.tileColor]).toEqual([kind, cell, tile]);
  });

  it("a file content carries name, size and url, and its extension when made from a file", () => {
    const content = new FileContent(new File(["12345"], "Report.PDF"));
    expect([content.name, content.size, content.extension]).toEqual(["Report.PDF", 5, ".pdf"]);
    content.url = "file/preview/chat/1/x.pdf";
    expect(content.encodeJSON()).toEqual({
      size: 5,
      name: "Report.PDF",
      url: "file/preview/chat/1/x.pdf",
    });
    const received = new FileContent();
    received.decodeJSON({});
    expect([received.name, received.size, received.url, received.conversationDigest]).toEqual([
      "",
      0,
      "",
      "[文件]",
    ]);
  });
});

describe("saving a received file", () => {
  it.each([
    [
      "http://h/v1/file/a.pdf",
      "季度 报告.pdf",
      "http://h/v1/file/a.pdf?filename=%E5%AD%A3%E5%BA%A6%20%E6%8A%A5%E5%91%8A.pdf",
    ],
    ["http://h/v1/file/a?x=1", "a&b.txt", "http://h/v1/file/a?x=1&filename=a%26b.txt"],
    // a name cut inside an emoji, or its second half alone
    ["http://h/f", "报告\ud83d.pdf", "http://h/f?filename=%E6%8A%A5%E5%91%8A%EF%BF%BD.pdf"],
    ["http://h/f", "\ude00😀.pdf", "http://h/f?filename=%EF%BF%BD%F0%9F%98%80.pdf"],
  ])("%s named %s is fetched from %s", (url, name, address) => {
    expect(downloadAddress(url, name)).toBe(address);
  });

  it.each([
    ["report.pdf", "report.pdf"],
    ["../../etc/passwd", "passwd"],
    ["C:\\Users\\x\\evil.exe", "evil.exe"],
    ["a\u0000b\nc.txt", "abc.txt"],
    ["dir/", "file"],
    ["..", "file"],
    ["", "file"],
  ])("the dialog proposes %j as %j", (name, proposed) => {
    expect(saveDialogName(name)).toBe(proposed);
  });

  const bytes = (text: string) => new TextEncoder().encode(text).length;
  it.each([
    // 86 Chinese characters are 258 bytes: the name loses characters, never its extension
    ["86 Chinese characters and .pdf", "报".repeat(86) + ".pdf", "报".repeat(83) + ".pdf"],
    ["exactly 255 bytes, kept whole", "报".repeat(83) + "ab.pdf", "报".repeat(83) + "ab.pdf"],
    ["256 ASCII bytes", "a".repeat(252) + ".txt", "a".repeat(251) + ".txt"],
    // an emoji of four bytes, and a family joined into one character, are never split
    ["four-byte characters", "😀".repeat(70) + ".zip", "😀".repeat(62) + ".zip"],
    ["a joined character at the cut", "a".repeat(240) + "👨‍👩‍👧" + ".txt", "a".repeat(240) + ".txt"],
    ["no extension", "报".repeat(100), "报".repeat(85)],
    ["an extension too long to keep", "a." + "b".repeat(300), "a." + "b".repeat(253)],
    ["a blank left at the cut", "a".repeat(250) + " 报告.pdf", "a".repeat(250) + ".pdf"],
    // one character longer than the room (a letter under 300 marks) is cut between its code
    // points rather than dropped: nothing, or only the extension, is no name to propose
    [
      "one character over the room, no extension",
      "e" + "\u0301".repeat(300),
      "e" + "\u0301".repeat(127),
    ],
    [
      "one character over the room, and .txt",
      "e" + "\u0301".repeat(300) + ".txt",
      "e" + "\u0301".repeat(125) + ".txt",
    ],
    ["a dot-file", "." + "a".repeat(300), "." + "a".repeat(254)],
  ])("a name too long for a file system, %s, is proposed within 255 bytes", (_, name, proposed) => {
    const shown = saveDialogName(name);
    expect(shown).toBe(proposed);
    expect(bytes(shown)).toBeLessThanOrEqual(255);
  });

  function deps(over: Partial<FileSaveDeps> = {}) {
    const calls = {
      success: vi.fn(),
      error: vi.fn(),
      saveFromURL: vi.fn(async (_url: string, _path: string, _withToken: boolean) => 200),
      choose: vi.fn(
        async (_name: string, _title: string): Promise<string | null> => "/tmp/out.pdf",
      ),
    };
    const d: FileSaveDeps = {
      chooseSavePath: calls.choose,
      saveFromURL: calls.saveFromURL,
      isServiceAddress: (url) => url.startsWith("http://svc/"),
      toastSuccess: calls.success,
      toastError: calls.error,
      ...over,
    };
    return { d, calls };
  }

  it("downloads into the chosen path; the token only goes to the service", async () => {
    const { d, calls } = deps();
    expect(await saveReceivedFile("http://svc/v1/f", "../x.pdf", d)).toBe("saved");
    expect(calls.choose).toHaveBeenCalledWith("x.pdf", "保存文件");
    expect(calls.saveFromURL).toHaveBeenCalledWith(
      "http://svc/v1/f?filename=..%2Fx.pdf",
      "/tmp/out.pdf",
      true,
    );
    expect(calls.success).toHaveBeenCalledWith("文件保存成功");
    await saveReceivedFile("http://elsewhere/f?v=1", "x", d);
    expect(calls.saveFromURL).toHaveBeenLastCalledWith(
      "http://elsewhere/f?v=1&filename=x",
      "/tmp/out.pdf",
      false,
    );
  });

  it("a name with a lone surrogate is saved under its address with U+FFFD", async () => {
    const { d, calls } = deps();
    expect(await saveReceivedFile("http://svc/v1/f", "报告\ud83d.pdf", d)).toBe("saved");
    expect(calls.saveFromURL).toHaveBeenCalledWith(
      "http://svc/v1/f?filename=%E6%8A%A5%E5%91%8A%EF%BF%BD.pdf",
      "/tmp/out.pdf",
      true,
    );
    expect(calls.success).toHaveBeenCalledWith("文件保存成功");
  });

  it("cancelling downloads nothing and says nothing", async () => {
    const cancelled = deps({ chooseSavePath: async () => null });
    expect(await saveReceivedFile("http://svc/f", "x", cancelled.d)).toBe("cancelled");
    expect(
      [cancelled.calls.saveFromURL, cancelled.calls.error, cancelled.calls.success].map(
        (f) => f.mock.calls.length,
      ),
    ).toEqual([0, 0, 0]);
  });

  it.each([
    ["an unsuccessful answer", async () => 404, "保存文件失败: 下载失败: 404"],
    ["a redirect answer", async () => 304, "保存文件失败: 下载失败: 304"],
    [
      "the program's refusal (a text)",
      () =>
        Promise.reject("forbidden path: /x (only a path chosen in the save dialog can be written)"),
      "保存文件失败: forbidden path: /x (only a path chosen in the save dialog can be written)",
    ],
    ["a thrown error", () => Promise.reject(new Error("boom")), "保存文件失败: boom"],
  ])("%s fails with its reason", async (_, saveFromURL, text) => {
    const failing = deps({ saveFromURL });
    expect(await saveReceivedFile("http://svc/f", "x", failing.d)).toBe("failed");
    expect(failing.calls.error).toHaveBeenCalledWith(text);
    expect(failing.calls.success).not.toHaveBeenCalled();
  });
});

describe("the send dialog's state", () => {
  const read = async () => "data:image/png;base64,AAAA";

  it("a file can be sent at once, as a file content", async () => {
    const state = await sendStateOf(new File(["x"], "a.pdf", { type: "application/pdf" }), read);
    expect([state.fileType, state.canSend, state.showDialog]).toEqual(["file", true, true]);
    expect(contentToSend(state)).toBeInstanceOf(FileContent);
  });

  it("an image waits for its own preview, then goes as an image content with its size", async () => {
    const state = await sendStateOf(new File(["x"], "a.png", { type: "image/png" }), read);
    expect([state.fileType, state.canSend]).toEqual(["image", false]);
    expect(contentToSend(state)).toBeUndefined();
    // a late load of an earlier preview does not count
    expect(previewLoaded(state, "data:other", 10, 10).canSend).toBe(false);
    const loaded = previewLoaded(state, state.previewUrl, 640, 480);
    const content = contentToSend(loaded);
    expect(content).toBeInstanceOf(ImageContent);
    expect([(content as ImageContent).width, (content as ImageContent).height]).toEqual([640, 480]);
  });
});
