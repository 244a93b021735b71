// The document the room page benchmark renders into: jsdom, with the little layout that the
// virtualised chat list reads (sizes, scrolling, resize observers), and, with `--renders`, React's
// developer-tools hook counting the components each commit rendered. Imported before React.

import { createRequire } from "node:module";

const root = process.env.VARNIK_ROOT ?? process.cwd();
const { JSDOM } = createRequire(`${root}/web/package.json`)("jsdom") as {
  JSDOM: new (
    html: string,
    opts?: object,
  ) => { window: Window & typeof globalThis };
};
const dom = new JSDOM("<!doctype html><html><body></body></html>", {
  pretendToBeVisual: true,
  url: "http://localhost/",
});
const w = dom.window as unknown as Record<string, unknown>;
for (const key of Object.getOwnPropertyNames(w)) {
  if (key in globalThis || key.startsWith("_")) continue;
  Object.defineProperty(globalThis, key, {
    value: w[key],
    configurable: true,
    writable: true,
  });
}
for (const key of [
  "window",
  "document",
  "navigator",
  "HTMLElement",
  "Element",
  "Node",
  "Event",
  "MouseEvent",
  "KeyboardEvent",
  "requestAnimationFrame",
  "cancelAnimationFrame",
]) {
  Object.defineProperty(globalThis, key, {
    value: key === "window" ? dom.window : w[key],
    configurable: true,
    writable: true,
  });
}

// --- layout: a chat row is 40 px and 20 px more per table row; the list's view is 900 px ---

const VIEW = 900;
const rowHeight = (el: Element) => 40 + 20 * el.querySelectorAll("tr").length;
const isScroller = (el: Element) =>
  (el as HTMLElement).dataset?.virtuosoScroller !== undefined;
const isItem = (el: Element) =>
  (el as HTMLElement).dataset?.index !== undefined;
const listOf = (scroller: Element) =>
  scroller.querySelector(
    '[data-testid="virtuoso-item-list"]',
  ) as HTMLElement | null;
const px = (v: string | undefined) => Number.parseFloat(v ?? "") || 0;

function contentHeight(scroller: Element): number {
  const list = listOf(scroller);
  if (!list) return 0;
  let h = px(list.style.paddingTop) + px(list.style.paddingBottom);
  for (const child of list.children) h += isItem(child) ? rowHeight(child) : 0;
  return h;
}

function heightOf(el: Element): number {
  if (isScroller(el) || (el as HTMLElement).dataset?.viewportType !== undefined)
    return VIEW;
  if (isItem(el)) return rowHeight(el);
  if ((el as HTMLElement).dataset?.testid === "virtuoso-item-list") {
    const scroller = el.closest("[data-virtuoso-scroller]");
    return scroller ? contentHeight(scroller) : 0;
  }
  return 20;
}

const proto = dom.window.HTMLElement.prototype as unknown as Record<
  string,
  unknown
>;
const define = (
  name: string,
  get: (this: HTMLElement) => unknown,
  set?: (this: HTMLElement, v: number) => void,
) => Object.defineProperty(proto, name, { configurable: true, get, set });
define("offsetHeight", function () {
  return heightOf(this);
});
define("offsetWidth", function () {
  return 320;
});
define("clientHeight", function () {
  return heightOf(this);
});
define("clientWidth", function () {
  return 320;
});
define("offsetParent", function () {
  return this.parentElement;
});
define("scrollHeight", function () {
  return isScroller(this)
    ? Math.max(VIEW, contentHeight(this))
    : heightOf(this);
});
const tops = new WeakMap<Element, number>();
const clampTop = (el: HTMLElement, top: number) =>
  Math.max(0, Math.min(top, (el.scrollHeight as number) - VIEW));
function scrolled(el: HTMLElement, top: number) {
  const next = clampTop(el, top);
  if (next === (tops.get(el) ?? 0)) return;
  tops.set(el, next);
  setTimeout(() => el.dispatchEvent(new dom.window.Event("scroll")), 0);
}
define(
  "scrollTop",
  function () {
    return tops.get(this) ?? 0;
  },
  function (v) {
    scrolled(this, v);
  },
);
proto.scrollTo = function (
  this: HTMLElement,
  arg: { top?: number } | number,
  y?: number,
) {
  const top = typeof arg === "number" ? (y ?? 0) : arg?.top;
  if (top !== undefined) scrolled(this, top);
};
proto.scrollBy = function (this: HTMLElement, arg: { top?: number }) {
  scrolled(this, (tops.get(this) ?? 0) + (arg?.top ?? 0));
};
proto.getBoundingClientRect = function (this: HTMLElement) {
  const height = heightOf(this);
  return {
    x: 0,
    y: 0,
    top: 0,
    left: 0,
    bottom: height,
    right: 320,
    width: 320,
    height,
    toJSON() {},
  };
};

// jsdom's computed styles walk every style sheet; the list asks them for its gaps alone
const gaps = { rowGap: "0px", columnGap: "0px", getPropertyValue: () => "" };
const computed = () => gaps;
Object.defineProperty(globalThis, "getComputedStyle", {
  value: computed,
  configurable: true,
  writable: true,
});
w.getComputedStyle = computed;

// Resize observers hear of every change of the document, a moment later, as a web view's would
// of a change of size.
const observers = new Set<{ fire(): void }>();
class FakeResizeObserver {
  private readonly targets = new Set<Element>();
  constructor(
    private readonly callback: (
      entries: { target: Element }[],
      o: unknown,
    ) => void,
  ) {}
  observe(el: Element) {
    this.targets.add(el);
    observers.add(this);
    queueFire();
  }
  unobserve(el: Element) {
    this.targets.delete(el);
  }
  disconnect() {
    this.targets.clear();
    observers.delete(this);
  }
  fire() {
    if (this.targets.size > 0)
      this.callback(
        [...this.targets].map((target) => ({ target })),
        this,
      );
  }
}
let queued = false;
function queueFire() {
  if (queued) return;
  queued = true;
  setTimeout(() => {
    queued = false;
    for (const o of [...observers]) o.fire();
  }, 0);
}
new dom.window.MutationObserver(queueFire).observe(dom.window.document.body, {
  subtree: true,
  childList: true,
  attributes: true,
  characterData: true,
});
Object.defineProperty(globalThis, "ResizeObserver", {
  value: FakeResizeObserver,
  configurable: true,
  writable: true,
});
w.ResizeObserver = FakeResizeObserver;

// --- render counts ---

export const renders = { commits: 0, by: new Map<string, number>() };
if (process.argv.includes("--renders")) {
  interface Fiber {
    tag: number;
    flags: number;
    type: {
      name?: string;
      displayName?: string;
      render?: { name?: string };
      type?: { name?: string };
    } | null;
    child: Fiber | null;
    sibling: Fiber | null;
  }
  const nameOf = (f: Fiber) =>
    f.tag === 11
      ? (f.type?.render?.name ?? "ForwardRef")
      : f.tag === 14
        ? (f.type?.type?.name ?? "Memo")
        : f.type?.displayName || f.type?.name || "(anonymous)";
  let previous = new Set<Fiber>();
  (globalThis as Record<string, unknown>).__REACT_DEVTOOLS_GLOBAL_HOOK__ = {
    supportsFiber: true,
    isDisabled: false,
    renderers: new Map(),
    inject: () => 1,
    checkDCE: () => {},
    onScheduleFiberRoot: () => {},
    onCommitFiberUnmount: () => {},
    onPostCommitFiberRoot: () => {},
    // a fiber rendered in this commit is one that did its work (flag 1) and was not in the tree
    // the commit before (a subtree React left alone keeps the very same fibers)
    onCommitFiberRoot: (_: number, root: { current: Fiber }) => {
      renders.commits += 1;
      const seen = new Set<Fiber>();
      const stack = [root.current];
      while (stack.length > 0) {
        const f = stack.pop() as Fiber;
        seen.add(f);
        if (
          !previous.has(f) &&
          [0, 1, 11, 14, 15].includes(f.tag) &&
          f.flags & 1
        ) {
          const name = nameOf(f);
          renders.by.set(name, (renders.by.get(name) ?? 0) + 1);
        }
        for (let c = f.child; c; c = c.sibling) stack.push(c);
      }
      previous = seen;
    },
  };
}
