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

const png = () => new File([new Uint8Array([137, 80, 78, 71])], "shot.png", { type: "image/png" });
const pdf = () => new File(["%PDF"], "doc.pdf", { type: "application/pdf" });

/** The dialog's preview "loads" with its natural size. */
function loadPreview(width: number, height: number) {
  const img = screen.getByTestId("file-dialog").querySelector("img") as HTMLImageElement;
  Object.defineProperty(img, "naturalWidth", { value: width });
  Object.defineProperty(img, "naturalHeight", { value: height });
  fireEvent.load(img);
}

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
    paste([png()]);
    expect(await screen.findByText("发送图片")).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "发送" })).toBeDisabled();
    loadPreview(300, 200);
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

describe("the image button (the file button offering pictures only)", () => {
  it("a pasted PNG opens it; 发送 waits for the preview; Enter sends an image content", async () => {
    const { context, sendMessage } = fakeContext();
    render(<FileToolbar context={context} offer="pictures" />);
    paste([png()]);
    expect(await screen.findByText("发送图片")).toBeInTheDocument();
    const send = screen.getByRole("button", { name: "发送" });
    expect(send).toBeDisabled();
    fireEvent.keyDown(screen.getByTestId("file-dialog"), { key: "Enter" });
    expect(sendMessage).not.toHaveBeenCalled();

    loadPreview(640, 480);
    expect(screen.getByRole("button", { name: "发送" })).toBeEnabled();
    fireEvent.keyDown(screen.getByTestId("file-dialog"), { key: "Enter" });
    expect(sendMessage).toHaveBeenCalledTimes(1);
    const content = sent(sendMessage) as ImageContent;
    expect(content).toBeInstanceOf(ImageContent);
    expect([content.width, content.height, (content.file as File).name]).toEqual([
      640,
      480,
      "shot.png",
    ]);
    expect(content.previewData).toMatch(/^data:image\/png;base64,/);
    await waitFor(() => expect(screen.queryByText("发送图片")).toBeNull());
  });

  it("a pasted or dropped PDF opens nothing; a dropped PNG opens the preview", async () => {
    const { context, drag } = fakeContext();
    render(<FileToolbar context={context} offer="pictures" />);
    paste([pdf()]);
    act(() => drag()?.([pdf()]));
    await new Promise((r) => setTimeout(r, 20));
    expect(screen.queryByTestId("file-dialog")).toBeNull();
    act(() => drag()?.([png()]));
    expect(await screen.findByText("发送图片")).toBeInTheDocument();
    fireEvent.click(screen.getByRole("button", { name: "取消" }));
    await waitFor(() => expect(screen.queryByText("发送图片")).toBeNull());
  });

  it("choosing the same file twice opens the preview both times; unmounting gives up the drop", async () => {
    const { context, drag } = fakeContext();
    const { unmount } = render(<FileToolbar context={context} offer="pictures" />);
    const chooser = screen.getByTestId("image-chooser") as HTMLInputElement;
    expect(chooser.accept).toBe("image/*");
    const file = png();
    for (let i = 0; i < 2; i++) {
      fireEvent.click(screen.getByRole("button", { name: "图片" }));
      expect(chooser.value).toBe("");
      fireEvent.change(chooser, { target: { files: [file] } });
      expect(await screen.findByText("发送图片")).toBeInTheDocument();
      fireEvent.click(screen.getByRole("button", { name: "取消" }));
      await waitFor(() => expect(screen.queryByText("发送图片")).toBeNull());
    }
    unmount();
    expect(drag()).toBeUndefined();
  });
});
