// @vitest-environment jsdom
// jsdom lays nothing out: rows here are 100 px each, stacked in their order, in a 300 px view.
import { act, render } from "@testing-library/react";
import { createRef } from "react";
import { afterAll, beforeAll, describe, expect, it, vi } from "vitest";
import { ChatScroller, type ChatScrollerHandle } from "./ChatScroller";

const ROW = 100;
const VIEW = 300;

function rowIndex(el: HTMLElement): number {
  return [...(el.parentElement?.children ?? [])]
    .filter((c) => c.hasAttribute("data-key"))
    .indexOf(el);
}

const restore: (() => void)[] = [];
function stub<K extends keyof HTMLElement>(key: K, get: (el: HTMLElement) => number) {
  const original = Object.getOwnPropertyDescriptor(HTMLElement.prototype, key);
  Object.defineProperty(HTMLElement.prototype, key, {
    configurable: true,
    get(this: HTMLElement) {
      return get(this);
    },
  });
  restore.push(() => {
    if (original) Object.defineProperty(HTMLElement.prototype, key, original);
  });
}

beforeAll(() => {
  stub("offsetTop", (el) => (el.dataset.key ? rowIndex(el) * ROW : 0));
  stub("offsetHeight", (el) => (el.dataset.key ? ROW : 0));
  stub("clientHeight", (el) => (el.id === "viewport" ? VIEW : 0));
  stub("scrollHeight", (el) =>
    el.id === "viewport" ? el.querySelectorAll("[data-key]").length * ROW : 0,
  );
  vi.stubGlobal("requestAnimationFrame", (fn: FrameRequestCallback) => {
    queueMicrotask(() => fn(0));
    return 1;
  });
});
afterAll(() => {
  for (const r of restore) r();
  vi.unstubAllGlobals();
});

const keys = (from: number, to: number) =>
  Array.from({ length: to - from + 1 }, (_, i) => `k${from + i}`);

type ScrollerProps = Partial<Parameters<typeof ChatScroller<string>>[0]>;

/** The list rendered with `items`; `renderAgain` renders it again, with its props and `more`. */
function scroller(items: string[], props: ScrollerProps = {}) {
  const ref = createRef<ChatScrollerHandle>();
  const element = (shown: string[], more: ScrollerProps = {}) => (
    <ChatScroller
      ref={ref}
      items={shown}
      itemKey={(k) => k}
      renderItem={(k) => <span>{k}</span>}
      {...props}
      {...more}
    />
  );
  const view = render(element(items));
  const el = view.container.firstElementChild;
  if (!(el instanceof HTMLElement)) throw new Error("no viewport");
  const renderAgain = (shown: string[], more?: ScrollerProps) =>
    view.rerender(element(shown, more));
  return { ...view, ref, el, renderAgain };
}

describe("ChatScroller", () => {
  it("opens at the bottom, or at the anchor row when it exists", () => {
    expect(scroller(keys(1, 20)).el.scrollTop).toBe(1700);
    const anchored = scroller(keys(1, 20), { initialAnchorKey: "k5", initialAnchorAlign: "start" });
    expect(anchored.el.scrollTop).toBe(400);
    const missing = scroller(keys(1, 20), { initialAnchorKey: "gone" });
    expect(missing.el.scrollTop).toBe(1700);
  });

  it("keeps the visible rows in place when an older page is prepended", async () => {
    const onReachStart = vi.fn();
    const view = scroller(keys(31, 60), { onReachStart });
    await act(async () => {
      view.el.scrollTop = 1000;
      view.el.dispatchEvent(new Event("scroll"));
      await Promise.resolve();
    });
    view.renderAgain(keys(1, 60));
    expect(view.el.scrollTop).toBe(4000);
    expect(view.ref.current?.getVisibleRange()).toEqual([40, 42]);
  });

  it("keeps the rows where the reader scrolled when a page lands before the next frame", () => {
    const view = scroller(keys(31, 60));
    act(() => {
      view.el.scrollTop = 1000;
      view.el.dispatchEvent(new Event("scroll"));
      // the older page renders before the frame that reports the scroll
      view.renderAgain(keys(1, 60));
    });
    expect(view.el.scrollTop).toBe(4000);
  });

  it("reports the top again when an older page leaves the list still near it", async () => {
    const onReachStart = vi.fn();
    const view = scroller(keys(11, 30), { onReachStart });
    await act(async () => {
      view.el.scrollTop = 100;
      view.el.dispatchEvent(new Event("scroll"));
      await Promise.resolve();
    });
    expect(onReachStart).toHaveBeenCalledTimes(1);
    // a short page: the rows stay in place, 300 px from the top
    view.renderAgain(keys(9, 30));
    expect(view.el.scrollTop).toBe(300);
    expect(onReachStart).toHaveBeenCalledTimes(2);
    // a render that brings no rows at the top asks nothing
    view.renderAgain(keys(9, 30));
    expect(onReachStart).toHaveBeenCalledTimes(2);
  });

  it("reports the end again when a page lands above a row that stays the last", () => {
    const onReachEnd = vi.fn();
    // a send made while the first page loads is the only row, and its end is reported
    const view = scroller(["send"], { onReachEnd });
    expect(onReachEnd).toHaveBeenCalledTimes(1);
    // the page lands above it: the list is still at its end, which is reported again
    view.renderAgain([...keys(1, 20), "send"]);
    expect(view.el.scrollTop).toBe(1800);
    expect(onReachEnd).toHaveBeenCalledTimes(2);
    // a render that adds no row asks nothing
    view.renderAgain([...keys(1, 20), "send"]);
    expect(onReachEnd).toHaveBeenCalledTimes(2);
  });

  it("reports the top again at each new rewatchStart while it is in reach", () => {
    const onReachStart = vi.fn();
    // a short list sits in reach of its top and cannot scroll away from it
    const view = scroller(keys(1, 2), { onReachStart, rewatchStart: 0 });
    expect(onReachStart).toHaveBeenCalledTimes(1);
    view.renderAgain(keys(1, 2), { rewatchStart: 0 });
    expect(onReachStart).toHaveBeenCalledTimes(1);
    view.renderAgain(keys(1, 2), { rewatchStart: 1 });
    expect(onReachStart).toHaveBeenCalledTimes(2);
  });

  it("sticks to the bottom when a message arrives there", () => {
    const view = scroller(keys(1, 10));
    view.renderAgain(keys(1, 11));
    expect(view.el.scrollTop).toBe(800);
  });

  it("reports the top once per approach and the range on change", async () => {
    const onReachStart = vi.fn();
    const onVisibleRangeChange = vi.fn();
    const view = scroller(keys(1, 30), { onReachStart, onVisibleRangeChange });
    const scrollTo = (top: number) =>
      act(async () => {
        view.el.scrollTop = top;
        view.el.dispatchEvent(new Event("scroll"));
        await Promise.resolve();
      });
    await scrollTo(1500);
    await scrollTo(300);
    await scrollTo(200);
    expect(onReachStart).toHaveBeenCalledTimes(1);
    await scrollTo(900);
    await scrollTo(100);
    expect(onReachStart).toHaveBeenCalledTimes(2);
    expect(onVisibleRangeChange).toHaveBeenLastCalledWith(1, 3);
  });

  it("scrolls a row to the centre and says whether it exists", () => {
    const view = scroller(keys(1, 30));
    expect(view.ref.current?.scrollToKey("k11")).toBe(true);
    expect(view.el.scrollTop).toBe(900);
    expect(view.ref.current?.scrollToKey("nope")).toBe(false);
    expect(view.ref.current?.hasKey("k30")).toBe(true);
  });
});
