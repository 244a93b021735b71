import { describe, expect, it } from "vitest";
import { MessageText } from "../../im/model/contents/basic";
import { FakeWrap, msg } from "./testing/fake_deps";
import {
  dedupeByClientMsgNo,
  fillOrder,
  firstPageStart,
  linkNeighbours,
  offersJumpBack,
  openingState,
  pageStartAround,
  sortByOrder,
  trimBounds,
  UNSEQUENCED_ORDER_BASE,
} from "./window_rules";

const wrap = (spec: Parameters<typeof msg>[0]) => new FakeWrap(msg(spec));

describe("openingState", () => {
  it.each([
    // unread, lastSeq, openAt → browseTo, boundary, history split, anchor, fallback start
    [12, 100, 0, 88, 88, true, 89, undefined],
    [40, 100, 0, 60, 60, true, 61, 61],
    [30, 100, 0, 70, 70, true, 71, undefined],
    [300, 1000, 0, 700, 700, true, 701, 701],
    [301, 1000, 0, 699, undefined, true, undefined, undefined],
    [12, 100, 50, 88, undefined, true, undefined, undefined],
    [0, 100, 0, 100, undefined, false, undefined, undefined],
    [0, 0, 0, 0, undefined, false, undefined, undefined],
    [5, 0, 0, 0, undefined, true, undefined, undefined],
    // every message unread: the list anchors on the first one
    [20, 20, 0, 0, 0, true, 1, undefined],
    [80, 80, 0, 0, 0, true, 1, 1],
    [300, 300, 0, 0, 0, true, 1, 1],
    [90, 80, 0, 0, 0, true, 1, 1],
    [301, 301, 0, 0, undefined, true, undefined, undefined],
    [80, 80, 5, 0, undefined, true, undefined, undefined],
  ])(
    "unread %i of last %i, open at %i",
    (unread, last, openAt, browseTo, boundary, split, anchor, fallback) => {
      expect(openingState(unread, last, openAt, 30)).toEqual({
        browseToMessageSeq: browseTo,
        unreadBoundarySeq: boundary,
        shouldShowHistorySplit: split,
        anchorSeq: anchor,
        fallbackStart: fallback,
      });
    },
  );
});

describe("first page start", () => {
  it.each([
    [0, undefined, 0],
    [0, 61, 61],
    [50, 61, 50],
    [0, 0, 0],
  ])("locate %i, fallback %s → %i", (locate, fallback, start) => {
    expect(firstPageStart(locate, fallback)).toBe(start);
  });

  it.each([
    [61, 56],
    [3, 0],
    [5, 0],
  ])("a page around %i starts at %i", (seq, start) => {
    expect(pageStartAround(seq)).toBe(start);
  });
});

describe("trimBounds", () => {
  it.each([
    // length, first visible, last visible → slice or none
    [1000, 0, 10, undefined],
    [1000, 990, 999, undefined],
    [1001, 600, 610, undefined],
    [1001, 601, 610, { start: 201, end: 1001 }],
    [1001, 0, 400, undefined],
    [1001, 0, 399, { start: 0, end: 800 }],
    [2000, 1000, 1010, { start: 600, end: 1411 }],
    [2000, 1980, 1999, { start: 1580, end: 2000 }],
    [2000, -5, 5000, undefined],
    [3000, 5000, 6000, { start: 2599, end: 3000 }],
  ])("window %i, visible %i..%i", (length, s, e, cut) => {
    expect(trimBounds(length, s, e)).toEqual(cut);
  });
});

describe("jump back", () => {
  it.each([
    [50, 53, false],
    [50, 55, false],
    [50, 56, true],
    [50, 44, true],
    [0, 500, false],
  ])("from %i to %i offers the way back: %s", (from, to, offered) => {
    expect(offersJumpBack(from, to)).toBe(offered);
  });
});

describe("fillOrder", () => {
  it("orders by sequence, else right after the window's last message", () => {
    const a = wrap({ seq: 7 });
    const b = wrap({ seq: 8 });
    expect(fillOrder(wrap({ seq: 12 }), [a])).toBe(120_000);
    expect(fillOrder(wrap({ clientMsgNo: "x" }), [a, b])).toBe(80_001);
    expect(fillOrder(wrap({ clientMsgNo: "c8" }), [a, b])).toBe(70_001);
  });

  it("with no sequenced message to follow, after every sequenced message by its time", () => {
    const a = wrap({ seq: 7 });
    const alone = (spec: Parameters<typeof msg>[0]) => wrap({ ...spec, timestamp: 1_700_000_123 });
    const afterAll = UNSEQUENCED_ORDER_BASE + 1_700_000_123;
    expect(fillOrder(alone({ clientMsgNo: "c7" }), [a])).toBe(afterAll);
    expect(fillOrder(alone({ clientMsgNo: "x" }), [])).toBe(afterAll);
    // the conversation's last message is this same send, or one without sequence
    expect(fillOrder(alone({ clientMsgNo: "c40" }), [], wrap({ seq: 40 }))).toBe(afterAll);
    expect(fillOrder(alone({ clientMsgNo: "x" }), [], wrap({ clientMsgNo: "y" }))).toBe(afterAll);
    expect(afterAll).toBeGreaterThan(wrap({ seq: 9_999_999_999 }).order);
  });

  it("in an empty window, right after the conversation's last message", () => {
    const newest = wrap({ seq: 40 });
    expect(fillOrder(wrap({ clientMsgNo: "x" }), [], newest)).toBe(400_001);
    expect(fillOrder(wrap({ clientMsgNo: "x" }), [wrap({ seq: 7 })], newest)).toBe(70_001);
  });

  it("unconfirmed sends sort after every sequenced message", () => {
    const list = [
      wrap({ clientMsgNo: "s", timestamp: 1_700_000_000 }),
      wrap({ seq: 9 }),
      wrap({ seq: 2 }),
    ];
    expect(sortByOrder(list).map((w) => w.clientMsgNo)).toEqual(["c2", "c9", "s"]);
  });
});

describe("dedupeByClientMsgNo", () => {
  it("keeps the first of a clientMsgNo with the media paths of whichever had them", () => {
    const stored = wrap({ seq: 5 });
    stored.thumbPath = "/t/5.jpg";
    const fromServer = wrap({ seq: 5 });
    fromServer.localPath = "/f/5.jpg";
    fromServer.thumbPath = "/other.jpg";
    fromServer.mediaStatus = "done";
    const anon1 = wrap({ clientMsgNo: "" });
    const anon2 = wrap({ clientMsgNo: "" });
    const list = [stored, anon1, fromServer, anon2, wrap({ seq: 6 })];
    dedupeByClientMsgNo(list);
    expect(list).toHaveLength(4);
    expect(list[0]).toBe(stored);
    expect(stored).toMatchObject({
      localPath: "/f/5.jpg",
      thumbPath: "/t/5.jpg",
      mediaStatus: "done",
    });
  });
});

describe("linkNeighbours", () => {
  it("links each wrap to its neighbours; a single wrap has none", () => {
    const one = wrap({ seq: 1 });
    one.preMessage = wrap({ seq: 0 });
    linkNeighbours([one]);
    expect(one.preMessage).toBeUndefined();
    expect(one.nextMessage).toBeUndefined();
    const [a, b, c] = linkNeighbours([wrap({ seq: 1 }), wrap({ seq: 2 }), wrap({ seq: 3 })]);
    expect(b?.preMessage).toBe(a);
    expect(b?.nextMessage).toBe(c);
    expect(c?.nextMessage).toBeUndefined();
    expect(a?.content).toBeInstanceOf(MessageText);
  });
});
