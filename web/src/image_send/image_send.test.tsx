// @vitest-environment jsdom
import { act, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import type { ConversationContext, DragFileCallback } from "../chat";
import { ImageContent } from "../im/model/contents/media";
import { ImageToolbar } from "./index";

function must<T>(value: T | undefined | null): T {
  if (value === undefined || value === null) throw new Error("missing");
  return value;
}

function fakeContext() {
  let drag: DragFileCallback | undefined;
  const sendMessage = vi.fn(async (_content: unknown) => ({}) as never);
  const context = {
    sendMessage,
    setDragFileCallback: (cb: DragFileCallback | undefined) => (drag = cb),
  } as unknown as ConversationContext;
  return { context, sendMessage, drag: () => drag };
}

const png = () => new File([new Uint8Array([137, 80, 78, 71])], "shot.png", { type: "image/png" });
const pdf = () => new File(["%PDF"], "doc.pdf", { type: "application/pdf" });

function paste(file: File) {
  const event = new Event("paste", { bubbles: true }) as Event & { clipboardData: unknown };
  event.clipboardData = { files: [file] };
  act(() => void document.body.dispatchEvent(event));
}

/** The preview "loads" with its natural size. */
function loadPreview(width: number, height: number) {
  const img = must(screen.getByTestId("image-dialog").querySelector("img"));
  Object.defineProperty(img, "naturalWidth", { value: width });
  Object.defineProperty(img, "naturalHeight", { value: height });
  fireEvent.load(img);
}

describe("the image toolbar's send preview", () => {
  it("a pasted PNG opens it; 发送 waits for the preview; Enter sends an image content", async () => {
    const { context, sendMessage } = fakeContext();
    render(<ImageToolbar context={context} />);
    paste(png());
    expect(await screen.findByText("发送图片")).toBeInTheDocument();
    const send = screen.getByRole("button", { name: "发送" });
    expect(send).toBeDisabled();
    fireEvent.keyDown(screen.getByTestId("image-dialog"), { key: "Enter" });
    expect(sendMessage).not.toHaveBeenCalled();

    loadPreview(640, 480);
    expect(screen.getByRole("button", { name: "发送" })).toBeEnabled();
    fireEvent.keyDown(screen.getByTestId("image-dialog"), { key: "Enter" });
    expect(sendMessage).toHaveBeenCalledTimes(1);
    const content = (must(sendMessage.mock.calls[0]) as unknown[])[0] as ImageContent;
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
    render(<ImageToolbar context={context} />);
    paste(pdf());
    act(() => drag()?.([pdf()]));
    await new Promise((r) => setTimeout(r, 20));
    expect(screen.queryByText("发送图片")).toBeNull();
    act(() => drag()?.([png()]));
    expect(await screen.findByText("发送图片")).toBeInTheDocument();
    fireEvent.click(screen.getByRole("button", { name: "取消" }));
    await waitFor(() => expect(screen.queryByText("发送图片")).toBeNull());
  });

  it("choosing the same file twice opens the preview both times; unmounting gives up the drop", async () => {
    const { context, drag } = fakeContext();
    const { unmount } = render(<ImageToolbar context={context} />);
    const chooser = screen.getByTestId("image-file") as HTMLInputElement;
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
