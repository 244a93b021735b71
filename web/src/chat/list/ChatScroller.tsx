// The message list's own scroll container. Every row of the window is rendered (the window stays
// small through trimming); the reading position is kept with measured anchors instead of the
// browser's scroll anchoring, the list sticks to the bottom while the reader is there, and the
// visible range and the reaching of either end are reported at most once per animation frame.
// The anchors follow every scroll at once, not at that frame: rows that change before it (a page
// landing while a slow machine has not drawn the frame yet) are put back where the reader has
// them now. Rows arriving at an end watch that end anew, so a list still near it asks again;
// rows added anywhere watch the end anew too (a page landing above a send that stays the last
// row), and so does a new `rewatchStart` value the top (a read of older pages that stopped short
// with nothing to show, while the top is still in reach).

import {
  useCallback,
  useEffect,
  useImperativeHandle,
  useLayoutEffect,
  useRef,
  type ReactNode,
  type Ref,
} from "react";
import { notePhase } from "../../lib/bench_probe";
import {
  afterRowsChanged,
  AT_BOTTOM_THRESHOLD,
  captureAnchors,
  EndWatch,
  isAtBottom,
  maxScrollTop,
  REACH_THRESHOLD,
  restoreAnchors,
  scrollTargetFor,
  visibleRange,
  type Align,
  type Anchor,
  type RowBox,
  type Viewport,
} from "./scroll_logic";

export interface ChatScrollerHandle {
  isAtBottom(): boolean;
  scrollToBottom(): void;
  scrollToKey(key: string, align?: Align): boolean;
  getVisibleRange(): [number, number];
  hasKey(key: string): boolean;
}

export interface ChatScrollerProps<T> {
  items: readonly T[];
  itemKey(item: T, index: number): string;
  renderItem(item: T, index: number): ReactNode;
  header?: ReactNode;
  footer?: ReactNode;
  className?: string;
  containerId?: string;
  atBottomThreshold?: number;
  reachThreshold?: number;
  initialAnchorKey?: string;
  initialAnchorAlign?: Align;
  /** Each new value watches the top again: its next check reports it when it is in reach. */
  rewatchStart?: number;
  onAtBottomChange?(atBottom: boolean): void;
  onVisibleRangeChange?(startIndex: number, endIndex: number): void;
  onReachStart?(): void;
  onReachEnd?(): void;
  ref?: Ref<ChatScrollerHandle>;
}

function rowBoxes(content: HTMLElement | null): RowBox[] {
  if (!content) return [];
  const out: RowBox[] = [];
  for (const el of content.querySelectorAll<HTMLElement>(":scope > [data-key]")) {
    const top = el.offsetTop;
    out.push({ key: el.dataset.key ?? "", top, bottom: top + el.offsetHeight });
  }
  return out;
}

export function ChatScroller<T>(props: ChatScrollerProps<T>) {
  const {
    items,
    itemKey,
    renderItem,
    header,
    footer,
    className,
    containerId = "viewport",
    atBottomThreshold = AT_BOTTOM_THRESHOLD,
    reachThreshold = REACH_THRESHOLD,
    initialAnchorKey,
    initialAnchorAlign = "center",
    rewatchStart,
    ref,
  } = props;
  const containerRef = useRef<HTMLDivElement>(null);
  const contentRef = useRef<HTMLDivElement>(null);
  const callbacks = useRef(props);
  useLayoutEffect(() => {
    callbacks.current = props;
  });

  const state = useRef({
    didInitialPosition: false,
    stickBottom: true,
    lastReportedAtBottom: undefined as boolean | undefined,
    lastReportedRange: [-1, -1] as [number, number],
    lastAnchors: [] as Anchor[],
    contentHeight: 0,
    firstKey: undefined as string | undefined,
    lastKey: undefined as string | undefined,
    rowCount: 0,
    rewatchStart,
    frame: 0,
    ends: new EndWatch(reachThreshold),
  });

  const viewport = useCallback((): Viewport => {
    const el = containerRef.current;
    return el
      ? { scrollTop: el.scrollTop, height: el.clientHeight, scrollHeight: el.scrollHeight }
      : { scrollTop: 0, height: 0, scrollHeight: 0 };
  }, []);

  const report = useCallback(() => {
    const s = state.current;
    const v = viewport();
    const rows = rowBoxes(contentRef.current);
    s.lastAnchors = captureAnchors(rows, v);
    const atBottom = isAtBottom(v, atBottomThreshold);
    if (atBottom !== s.lastReportedAtBottom) {
      s.lastReportedAtBottom = atBottom;
      callbacks.current.onAtBottomChange?.(atBottom);
    }
    const range = visibleRange(rows, v);
    if (range[0] !== s.lastReportedRange[0] || range[1] !== s.lastReportedRange[1]) {
      s.lastReportedRange = range;
      callbacks.current.onVisibleRangeChange?.(range[0], range[1]);
    }
  }, [viewport, atBottomThreshold]);

  const checkEnds = useCallback(() => {
    const s = state.current;
    if (!s.didInitialPosition) return;
    const { reachStart, reachEnd } = s.ends.check(viewport());
    if (reachStart) callbacks.current.onReachStart?.();
    if (reachEnd) callbacks.current.onReachEnd?.();
  }, [viewport]);

  const afterScroll = useCallback(() => {
    state.current.stickBottom = isAtBottom(viewport(), atBottomThreshold);
    report();
    checkEnds();
  }, [viewport, atBottomThreshold, report, checkEnds]);

  const setScrollTop = useCallback((top: number) => {
    const el = containerRef.current;
    if (el) el.scrollTop = top;
  }, []);

  const scrollToBottom = useCallback(() => {
    setScrollTop(maxScrollTop(viewport()));
    afterScroll();
  }, [setScrollTop, viewport, afterScroll]);

  const scrollToKey = useCallback(
    (key: string, align: Align = "center"): boolean => {
      const row = rowBoxes(contentRef.current).find((r) => r.key === key);
      if (!row) return false;
      setScrollTop(scrollTargetFor(row, align, viewport()));
      afterScroll();
      return true;
    },
    [setScrollTop, viewport, afterScroll],
  );

  const restore = useCallback(() => {
    const rows = rowBoxes(contentRef.current);
    const top = restoreAnchors(
      state.current.lastAnchors,
      (k) => rows.find((r) => r.key === k)?.top,
      viewport(),
    );
    if (top !== undefined) setScrollTop(top);
  }, [viewport, setScrollTop]);

  useImperativeHandle(
    ref,
    () => ({
      isAtBottom: () => isAtBottom(viewport(), atBottomThreshold),
      scrollToBottom,
      scrollToKey,
      getVisibleRange: () => visibleRange(rowBoxes(contentRef.current), viewport()),
      hasKey: (key) => rowBoxes(contentRef.current).some((r) => r.key === key),
    }),
    [viewport, atBottomThreshold, scrollToBottom, scrollToKey],
  );

  // after every render: position at first, then keep to the bottom or put the anchors back
  useLayoutEffect(() => {
    const s = state.current;
    const firstKey = items.length > 0 ? itemKey(items[0] as T, 0) : undefined;
    const lastKey =
      items.length > 0 ? itemKey(items[items.length - 1] as T, items.length - 1) : undefined;
    if (firstKey !== s.firstKey || rewatchStart !== s.rewatchStart) s.ends.watchStartAgain();
    if (lastKey !== s.lastKey || items.length > s.rowCount) s.ends.watchEndAgain();
    s.firstKey = firstKey;
    s.lastKey = lastKey;
    s.rowCount = items.length;
    s.rewatchStart = rewatchStart;
    if (items.length === 0) {
      s.didInitialPosition = false;
      s.contentHeight = viewport().scrollHeight;
      return;
    }
    if (!s.didInitialPosition) {
      notePhase("rows committed");
      s.didInitialPosition = true;
      if (!(initialAnchorKey && scrollToKey(initialAnchorKey, initialAnchorAlign)))
        scrollToBottom();
      s.contentHeight = viewport().scrollHeight;
      return;
    }
    const height = viewport().scrollHeight;
    const action = afterRowsChanged(
      { atBottom: s.stickBottom, contentHeight: s.contentHeight },
      height,
    );
    s.contentHeight = height;
    if (action === "bottom") scrollToBottom();
    else if (action === "anchors") {
      restore();
      report();
    }
    checkEnds();
  });

  // rows growing (pictures loading) and the visible area changing size
  useEffect(() => {
    const content = contentRef.current;
    const container = containerRef.current;
    if (!content || !container || typeof ResizeObserver === "undefined") return;
    const onContent = new ResizeObserver(() => {
      const s = state.current;
      s.contentHeight = viewport().scrollHeight;
      if (s.stickBottom) scrollToBottom();
      else {
        restore();
        report();
      }
    });
    const onViewport = new ResizeObserver(() => {
      if (state.current.stickBottom) scrollToBottom();
    });
    onContent.observe(content);
    onViewport.observe(container);
    return () => {
      onContent.disconnect();
      onViewport.disconnect();
    };
  }, [viewport, scrollToBottom, restore, report]);

  useEffect(
    () => () => {
      if (state.current.frame) cancelAnimationFrame(state.current.frame);
    },
    [],
  );

  const onScroll = () => {
    const s = state.current;
    const v = viewport();
    s.stickBottom = isAtBottom(v, atBottomThreshold);
    s.lastAnchors = captureAnchors(rowBoxes(contentRef.current), v);
    if (s.frame) return;
    s.frame = requestAnimationFrame(() => {
      s.frame = 0;
      report();
      checkEnds();
    });
  };

  return (
    <div
      ref={containerRef}
      id={containerId}
      onScroll={onScroll}
      className={`relative flex flex-col overflow-x-hidden overflow-y-auto ${className ?? ""}`}
      style={{ overflowAnchor: "none" }}
    >
      <div ref={contentRef} className="mt-auto flex flex-col">
        {header}
        {items.map((item, index) => {
          const key = itemKey(item, index);
          return (
            <div key={key} data-key={key}>
              {renderItem(item, index)}
            </div>
          );
        })}
        {footer}
      </div>
    </div>
  );
}
