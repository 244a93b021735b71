// @vitest-environment jsdom
import { act, fireEvent, render, screen } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import type { ImageEntry } from "../core/show_images";
import { ImageViewer } from "./ImageViewer";
import type { ViewerActions } from "./viewer_actions.page";
import { stepIndex, viewerList, type ViewerRequest } from "./viewer_model";
import { ImageViewerStore } from "./viewer_store";

const imageURL = (path: string) => `http://api.test/v1/${path}`;
const entries: ImageEntry[] = [
  { url: "file/preview/b.png", channelId: "g", messageSeq: 5 },
  { url: "file/preview/a.png", channelId: "g", messageSeq: 2 },
  { url: "https://cdn.test/c.png?x=1", channelId: "g", messageSeq: 9 },
].sort((a, b) => (a.messageSeq ?? 0) - (b.messageSeq ?? 0));

function request(extra: Partial<ViewerRequest>): ViewerRequest {
  return {
    channelId: "g",
    messageSeq: 0,
    clientMsgNo: "",
    src: "varnik-file://local/full/b.png",
    copySource: "/data/full/b.png",
    saveSource: "http://api.test/v1/file/preview/b.png?filename=image.png",
    ...extra,
  };
}

describe("the viewer's list", () => {
  it("shows the channel's images in order with the opened one in its place and local source", () => {
    const list = viewerList(entries, request({ messageSeq: 5 }), imageURL);
    expect(list.index).toBe(1);
    expect(list.items.map((i) => i.src)).toEqual([
      "http://api.test/v1/file/preview/a.png?filename=image.png",
      "varnik-file://local/full/b.png",
      "https://cdn.test/c.png?x=1&filename=image.png",
    ]);
    expect(list.items[1]?.copySource).toBe("/data/full/b.png");
    expect(stepIndex(list, 1)).toBe(2);
    expect(stepIndex(list, 5)).toBe(2);
    expect(stepIndex(list, -4)).toBe(0);
  });

  it("an image not listed yet is placed by its sequence, a just-sent one at the end", () => {
    expect(viewerList(entries, request({ messageSeq: 3 }), imageURL).index).toBe(1);
    const sent = viewerList(
      entries,
      request({ clientMsgNo: "c1", src: "data:image/png;base64,x" }),
      imageURL,
    );
    expect(sent.index).toBe(3);
    expect(sent.items).toHaveLength(4);
  });
});

describe("the viewer's store", () => {
  it("stops following a list when it closes or opens on another", () => {
    const store = new ImageViewerStore();
    const [first, second] = [vi.fn(), vi.fn()];
    store.open("g1", { items: [], index: 0 }, first);
    store.open("g2", { items: [], index: 0 }, second);
    expect([first.mock.calls.length, second.mock.calls.length]).toEqual([1, 0]);
    store.close();
    store.close();
    expect([first.mock.calls.length, second.mock.calls.length]).toEqual([1, 1]);
  });
});

describe("ImageViewer", () => {
  function mount() {
    const store = new ImageViewerStore();
    const actions: ViewerActions = { save: vi.fn(async () => {}), copy: vi.fn(async () => {}) };
    const onClose = vi.fn(() => store.close());
    render(<ImageViewer store={store} actions={actions} onClose={onClose} />);
    act(() => store.open("g", viewerList(entries, request({ messageSeq: 5 }), imageURL)));
    return { store, actions, onClose };
  }

  it("a right-click opens save and copy at the mouse; each item closes the menu and acts", () => {
    const { store, actions } = mount();
    fireEvent.contextMenu(document.body, { clientX: 40, clientY: 50 });
    const menu = screen.getByRole("menu");
    expect(menu).toHaveStyle({ left: "40px", top: "50px" });
    fireEvent.click(screen.getByRole("menuitem", { name: "复制图片" }));
    expect(actions.copy).toHaveBeenCalledWith(
      expect.objectContaining({ copySource: "/data/full/b.png" }),
    );
    expect(screen.queryByRole("menu")).toBeNull();

    fireEvent.contextMenu(document.body, { clientX: 10, clientY: 10 });
    fireEvent.click(screen.getByRole("menuitem", { name: "保存图片" }));
    expect(actions.save).toHaveBeenCalledWith(
      expect.objectContaining({
        saveSource: "http://api.test/v1/file/preview/b.png?filename=image.png",
      }),
    );
    act(() => store.setIndex(0));
    fireEvent.contextMenu(document.body, { clientX: 10, clientY: 10 });
    expect(store.snapshot().menu?.src).toBe(
      "http://api.test/v1/file/preview/a.png?filename=image.png",
    );
  });

  it("the next click anywhere closes the menu only; the close button closes the viewer", async () => {
    vi.useFakeTimers();
    const { store, onClose } = mount();
    fireEvent.contextMenu(document.body, { clientX: 40, clientY: 50 });
    act(() => vi.advanceTimersByTime(1));
    fireEvent.click(document.body);
    expect(screen.queryByRole("menu")).toBeNull();
    expect(store.snapshot().open).toBe(true);
    vi.useRealTimers();
    fireEvent.click(screen.getByTitle("关闭"));
    expect(onClose).toHaveBeenCalled();
    expect(store.snapshot().open).toBe(false);
  });
});
