// @vitest-environment jsdom
import { act, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import type { ConversationContext, DragFileCallback } from "../chat";
import { FileContent, ImageContent } from "../im/model/contents/media";
import { FileToolbar } from "./FileToolbar";

function fakeContext() {
  let drag: DragFileCallback | undefined;
  const sendMessage = vi.fn(async (_content: unknown) => ({}) as never);
  const context = {
    sendMessage,
    setDragFileCallback: (cb: DragFileCallback | undefined) => (drag = cb),
  } as unknown as ConversationContext;
  return { context, sendMessage, drag: () => drag };
}

function paste(files: File[]) {
  const event = new Event("paste", { bubbles: true }) as Event & { clipboardData: unknown };
  event.clipboardData = { files };
  act(() => void document.body.dispatchEvent(event));
}

const sent = (fn: ReturnType<typeof fakeContext>["sendMessage"]) => fn.mock.calls[0]?.[0];

describe("the file button", () => {
  it("a pasted PDF opens 发送文件 with its size; Enter sends a file content", async () => {
    const { context, sendMessage } = fakeContext();
    render(<FileToolbar context={context} />);
    paste([new File(["x".repeat(2048)], "report.PDF", { type: "application/pdf" })]);
    expect(await screen.findByText("发送文件")).toBeInTheDocument();
    expect(screen.getByText("2.00 KB")).toBeInTheDocument();
    fireEvent.keyDown(screen.getByTestId("file-dialog"), { key: "Enter" });
    const content = sent(sendMessage) as FileContent;
    expect(content).toBeInstanceOf(FileContent);
    expect([content.name, content.size, content.extension]).toEqual(["report.PDF", 2048, ".pdf"]);
    await waitFor(() => expect(screen.queryByText("发送文件")).toBeNull());
  });

  it("pasting text opens nothing; a pasted image waits for its preview and goes as an image", async () => {
    const { context, sendMessage } = fakeContext();
    render(<FileToolbar context={context} />);
    paste([]);
    await new Promise((r) => setTimeout(r, 20));
    expect(screen.queryByTestId("file-dialog")).toBeNull();
    paste([new File([new Uint8Array([137, 80, 78, 71])], "shot.png", { type: "image/png" })]);
    expect(await screen.findByText("发送图片")).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "发送" })).toBeDisabled();
    const img = screen.getByTestId("file-dialog").querySelector("img") as HTMLImageElement;
    Object.defineProperty(img, "naturalWidth", { value: 300 });
    Object.defineProperty(img, "naturalHeight", { value: 200 });
    fireEvent.load(img);
    fireEvent.click(screen.getByRole("button", { name: "发送" }));
    const content = sent(sendMessage) as ImageContent;
    expect(content).toBeInstanceOf(ImageContent);
    expect([content.width, content.height]).toEqual([300, 200]);
  });

  it("a dropped file opens the dialog; Escape closes it without sending", async () => {
    const { context, sendMessage, drag } = fakeContext();
    render(<FileToolbar context={context} />);
    act(() => drag()?.([new File(["z"], "notes")]));
    expect(await screen.findByText("发送文件")).toBeInTheDocument();
    fireEvent.keyDown(screen.getByTestId("file-dialog"), { key: "Escape" });
    await waitFor(() => expect(screen.queryByTestId("file-dialog")).toBeNull());
    expect(sendMessage).not.toHaveBeenCalled();
  });
});
