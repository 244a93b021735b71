// The room chat's messages: conversion and caches, what is kept and listed, order and
// settlement tables, the mute and the configuration cache.

import { describe, expect, it, vi } from "vitest";
import { Channel } from "../../im/model/channel";
import { MessageGame, MessageText } from "../../im/model/contents/basic";
import { Message } from "../../im/model/message";
import { Reply, type MessageContent } from "../../im/model/message_content";
import { BottomFollower, type FollowBehavior } from "./bottom_follower";
import { ChannelConfigCache, CONFIG_TTL_MS } from "./channel_config";
import {
  acceptsLive,
  appendNewest,
  isListed,
  keepNewest,
  localEcho,
  mergeLoaded,
  MAX_MESSAGES,
} from "./chat_list";
import {
  chatColor,
  getUserName,
  MESSAGE_DIGESTS_KEPT,
  RoomChatCaches,
  sdkMessageToChatMsg,
  type ChatMsg,
} from "./chat_message";
import { isMuted, MAX_TIMER_MS, armMuteLift, muteBanner, muteEnd, nextMuteWait } from "./mute";
import { amountText, signedAmountText } from "../../lib/amount";
import { balanceOf, gameEventOf } from "../room/room_hooks";
import {
  aggregateOrders,
  groupsWithStakes,
  orderTotals,
  settlementRows,
  settlementTotal,
  type SettlementRow,
} from "./orders";

const lookup = {
  selfUid: () => "me",
  personTitle: (uid: string) => ({ u1: "小红" })[uid],
};

function message(content: MessageContent, from = "u1", seq = 1, id = `m${seq}`): Message {
  const m = new Message();
  m.content = content;
  m.fromUID = from;
  m.messageSeq = seq;
  m.messageID = id;
  m.timestamp = 1_765_800_000;
  m.channel = new Channel("room1", 9);
  return m;
}

function game(action: string, data?: unknown): MessageGame {
  const g = new MessageGame();
  g.action = action;
  g.data = data;
  return g;
}

describe("sdkMessageToChatMsg", () => {
  it("converts a text with its reply, remembering digests", () => {
    const caches = new RoomChatCaches();
    sdkMessageToChatMsg(message(new MessageText("庄 100"), "me", 1, "bet1"), lookup, caches);
    const answer = game("order.placed", {
      order_id: 7,
      betting_number: ["B"],
      betting_amount: "100",
    });
    answer.reply = Object.assign(new Reply(), { messageID: "bet1", fromUID: "me" });
    const msg = sdkMessageToChatMsg(message(answer, "host-room1", 2), lookup, caches);
    expect(msg).toMatchObject({
      id: "m2",
      name: "host-room1",
      seq: 2,
      isSelf: false,
      gameAction: "order.placed",
      replyFromUid: "me",
      replyFromName: "me",
      replyContent: "庄 100",
    });
    expect(caches.orders.get("7")?.betting_number).toEqual(["B"]);
    expect(caches.orders.get("7")?.betting_amount.toFixed()).toBe("100");
    sdkMessageToChatMsg(message(game("issue.opening"), "host-room1", 3), lookup, caches);
    expect(caches.orders.size).toBe(0);
  });

  it("remembers the newest digests only; an older reply shows the digest it carries", () => {
    const caches = new RoomChatCaches();
    for (let i = 0; i <= MESSAGE_DIGESTS_KEPT; i += 1)
      sdkMessageToChatMsg(
        message(new MessageText(`第${i}条`), "u1", i + 1, `id${i}`),
        lookup,
        caches,
      );
    expect(caches.messageDigests.size).toBe(MESSAGE_DIGESTS_KEPT);
    const answer = new MessageText("回复");
    answer.reply = Object.assign(new Reply(), {
      messageID: "id0",
      fromUID: "u1",
      content: new MessageText("原文"),
    });
    const old = sdkMessageToChatMsg(message(answer, "u2", 9000, "r1"), lookup, caches);
    expect(old?.replyContent).toBe("原文");
    answer.reply.messageID = "id3";
    const kept = sdkMessageToChatMsg(message(answer, "u2", 9001, "r2"), lookup, caches);
    expect(kept?.replyContent).toBe("第3条");
  });

  it("drops an empty text, names by the person channel, and takes the client number as id", () => {
    expect(sdkMessageToChatMsg(message(new MessageText("")), lookup)).toBeUndefined();
    const m = message(new MessageText("hi"), "u1", 0, "");
    m.clientMsgNo = "c-9";
    expect(sdkMessageToChatMsg(m, lookup)).toMatchObject({ id: "c-9", name: "小红", seq: 0 });
  });

  it.each([
    ["", "#E8534A"],
    ["a", "#4A90D9"],
    ["user-1000", "#4A90D9"],
    // past 2^53 the double's own rounding decides
    ["abcdefghijklmnop", "#E8534A"],
  ])("colour of %j", (uid, color) => expect(chatColor(uid)).toBe(color));

  it("names users", () => {
    const caches = new RoomChatCaches();
    caches.userNames.set("u2", "阿明");
    expect(["host-x", "u2", "u1", "u3"].map((u) => getUserName(u, lookup, caches))).toEqual([
      "主持人",
      "阿明",
      "小红",
      "u3",
    ]);
  });
});

const msg = (seq: number, extra: Partial<ChatMsg> = {}): ChatMsg => ({
  id: `m${seq}`,
  uid: "u1",
  name: "u1",
  avatarColor: "",
  text: "t",
  time: "",
  ts: 0,
  seq,
  isSelf: false,
  ...extra,
});

describe("what the chat keeps and lists", () => {
  it("keeps the newest 200 with the local echoes sorted among them", () => {
    const shown = [msg(250.1, { id: "local_1" }), msg(3)];
    // the page holds the service's copy of the echoed send at 250: the echo takes its place
    const loaded = Array.from({ length: 260 }, (_, i) =>
      i + 1 === 250 ? msg(250, { uid: "me", isSelf: true, clientMsgNo: "c250" }) : msg(i + 1),
    );
    const kept = mergeLoaded(loaded, shown, new Map([["c250", "local_1"]]));
    expect(kept).toHaveLength(200);
    expect(kept[0]?.seq).toBe(61);
    expect(kept.findIndex((m) => m.id === "local_1")).toBe(189);
    expect(keepNewest([msg(2), msg(1)]).map((m) => m.seq)).toEqual([1, 2]);
  });

  const run = (from: number, count: number, tag = "") =>
    Array.from({ length: count }, (_, i) => msg(from + i, { id: `${tag}${from + i}` }));
  it.each([
    ["into an empty list", [], run(1, 5)],
    ["an empty batch", run(1, 5), []],
    ["after a short list", run(1, 5), run(6, 5)],
    ["after a full list, cutting its oldest", run(1, 200), run(201, 7)],
    ["a batch longer than the list", run(1, 200), run(201, 450)],
    ["a batch of equal sequences after the last", run(1, 200), run(200, 3, "b")],
    ["a batch reaching back into the list", run(1, 200), [msg(150, { id: "late" }), msg(201)]],
    ["a batch out of order", run(1, 10), [msg(12), msg(11)]],
    [
      "a live message after a local echo",
      [...run(1, 199), msg(199.1, { id: "local_1" })],
      run(200, 2),
    ],
    ["a list out of order", [msg(3), msg(1)], [msg(4)]],
  ])("appending %s gives what sorting and cutting gives", (_, list, added) => {
    const kept = appendNewest(list, added);
    expect(kept.map((m) => m.id)).toEqual(keepNewest([...list, ...added]).map((m) => m.id));
    expect(kept.length).toBeLessThanOrEqual(MAX_MESSAGES);
    expect(kept).not.toBe(list);
  });

  it("the first page keeps a live message that came while it loaded, one row per id", () => {
    const live = msg(301, { id: "live" });
    const echo = msg(301.1, { id: "local_1" });
    const page = run(251, 50);
    expect(
      mergeLoaded(page, [live, echo])
        .map((m) => m.id)
        .slice(-3),
    ).toEqual(["300", "live", "local_1"]);
    // the page itself brought a message already shown live: it is listed once
    const again = mergeLoaded([...page, msg(301, { id: "live" })], [live, echo]);
    expect(again.filter((m) => m.id === "live")).toHaveLength(1);
    expect(again).toHaveLength(52);
  });

  const own = (seq: number, no: string, text = "庄 100") =>
    msg(seq, { uid: "me", isSelf: true, clientMsgNo: no, text });
  const echo = (n: number, text = "庄 100") =>
    msg(n / 10, { id: `local_${n}`, uid: "me", isSelf: true, text });
  it.each([
    [
      "sent before the page, not in it: after the page's newest",
      [echo(1)],
      [msg(1), msg(2)],
      {},
      ["m1", "m2", "local_1"],
    ],
    [
      "the page holds its copy: listed once, in the copy's place",
      [echo(1)],
      [msg(1), own(2, "c1"), msg(3)],
      { c1: "local_1" },
      ["m1", "local_1", "m3"],
    ],
    [
      "two sends, the page holds the first one's copy",
      [echo(1), echo(2, "闲 50")],
      [msg(1), own(2, "c1"), msg(3)],
      { c1: "local_1", c2: "local_2" },
      ["m1", "local_1", "m3", "local_2"],
    ],
    [
      "the copy the store kept while sending, without a sequence",
      [echo(1)],
      [msg(1), msg(2), own(0, "c1")],
      { c1: "local_1" },
      ["m1", "m2", "local_1"],
    ],
    [
      "an own message of an earlier visit with the same text stays",
      [echo(1)],
      [own(1, "old"), msg(2)],
      { c1: "local_1" },
      ["m1", "m2", "local_1"],
    ],
    [
      "live messages that came after the send stay after it",
      [echo(1), msg(4), msg(5)],
      [msg(1), own(2, "c1"), msg(3), msg(4)],
      { c1: "local_1" },
      ["m1", "local_1", "m3", "m4", "m5"],
    ],
  ])("a text the user sent before the first page: %s", (_, shown, page, sends, ids) => {
    const kept = mergeLoaded(page, shown, new Map(Object.entries(sends)));
    expect(kept.map((m) => m.id)).toEqual(ids);
    expect(keepNewest(kept).map((m) => m.id)).toEqual(ids);
  });

  it.each([
    ["a RECV delivered again", run(1, 5), [msg(5, { id: "5" }), msg(6, { id: "6" })]],
    ["one the first page brought", run(1, 5), [msg(3, { id: "3" })]],
    ["one twice in a batch", run(1, 3), [msg(4, { id: "4" }), msg(4, { id: "4" })]],
    [
      "one twice in a batch out of order",
      run(1, 3),
      [msg(5, { id: "5" }), msg(4, { id: "4" }), msg(5, { id: "5" })],
    ],
  ])("appending %s lists each message once", (_, list, added) => {
    const ids = appendNewest(list, added).map((m) => m.id);
    expect(ids).toEqual([...new Set(ids)]);
    expect(new Set(ids)).toEqual(new Set([...list, ...added].map((m) => m.id)));
  });

  it("an echo sorts after the highest sequence shown", () => {
    const echo = localEcho(
      "庄 100",
      { uid: "me", name: undefined },
      [msg(5), msg(9)],
      new Date(42),
    );
    expect(echo).toMatchObject({ id: "local_42", name: "我", seq: 9.1, isSelf: true });
  });

  it.each([
    ["another channel", message(new MessageText("x")), "room2", false],
    ["a text", message(new MessageText("x")), "room1", true],
    ["the user's own text", message(new MessageText("x"), "me"), "room1", false],
    ["a countdown", message(game("issue.countdown")), "room1", false],
    ["an unknown action", message(game("issue.future")), "room1", true],
    ["a settlement", message(game("order.settled")), "room1", true],
  ])("live: %s", (_, m, room, accepted) => expect(acceptsLive(m, room, "me")).toBe(accepted));

  it("a game message of another channel with the room's id is not the room's", () => {
    const inGroup = message(game("issue.opening", { issue_number: "x" }));
    inGroup.channel = new Channel("room1", 2);
    expect(acceptsLive(inGroup, "room1", "me")).toBe(false);
    expect(gameEventOf(inGroup, "room1")).toBeUndefined();
    inGroup.channel = new Channel("room1", 9);
    expect(acceptsLive(inGroup, "room1", "me")).toBe(true);
    expect(gameEventOf(inGroup, "room1")?.action).toBe("issue.opening");
  });

  it("live: a text not to be stored", () => {
    const m = message(new MessageText("x"));
    m.header.noPersist = true;
    expect(acceptsLive(m, "room1", "me")).toBe(false);
  });

  const settled = (replyFromUid: string, gameData: unknown) =>
    msg(1, { gameAction: "order.settled", replyFromUid, gameData });
  it.each([
    ["a settlement of the user's bet", settled("me", [{ betting_number: ["B"] }]), true],
    ["one object", settled("me", { winning_status: 2 }), true],
    ["another user's", settled("u2", [{ betting_number: ["B"] }]), false],
    ["an empty one", settled("me", []), false],
    ["entries without anything", settled("me", [{ winning_state: 0, amount_after_tax: 0 }]), false],
    ["a drawing", msg(1, { gameAction: "issue.drawing" }), false],
    ["a finished round", msg(1, { gameAction: "issue.finished" }), true],
  ])("lists %s: %s", (_, m, listed) => expect(isListed(m, "me")).toBe(listed));
});

describe("order tables", () => {
  const plays = [
    { id: "p1", betting_number: "B", display_name: "庄", command: "Z" },
    { id: "p2", betting_number: "SB", display_name: "超级" },
  ];
  it("sums per user and play, by the play's own code", () => {
    const users = aggregateOrders(
      [
        { uid: "u1", betting_number: ["Z"], betting_amount: 10.1 },
        { uid: "u1", betting_number: "B", betting_amount: "20.2" },
        { betting_number: [], lottery_play_id: "p2", betting_amount: 10 },
        { uid: "u2", lottery_play_id: "p2", betting_amount: 5 },
        "junk",
      ],
      plays,
    );
    const shown = [...users].map(([u, codes]) => [
      u,
      Object.fromEntries([...codes].map(([code, n]) => [code, amountText(n)])),
    ]);
    expect(shown).toEqual([
      ["u1", { B: "30.30" }],
      ["?", { "": "10.00" }],
      ["u2", { SB: "5.00" }],
    ]);
    expect(groupsWithStakes(users)).toEqual([
      ["B", "P", "T", "BP", "PP"],
      ["SB", "FB", "D7", "P8"],
    ]);
  });

  it("settles per user", () => {
    const rows = settlementRows([
      {
        uid: "u1",
        betting_amount: 0.1,
        amount_after_tax: 0.3,
        rewards: { cashbacks: [{ amount: 0.1 }, { amount: -3 }, { amount: "0.2" }] },
      },
      {
        uid: "u1",
        betting_amount: "0.2",
        winning_amount: 0,
        rewards: { points: [{ points: 10 }] },
      },
      { betting_amount: 20 },
    ]);
    const shown = (r: Omit<SettlementRow, "uid">) => ({
      stake: amountText(r.stake),
      payout: amountText(r.payout),
      profit: signedAmountText(r.profit),
      cashback: r.cashback.toFixed(),
      points: r.points.toFixed(),
    });
    // 0.1 + 0.2 of doubles is 0.30000000000000004, which left a profit of "+0.00"
    expect(rows.map((r) => [r.uid, r.profit.isZero(), shown(r)])).toEqual([
      [
        "u1",
        true,
        { stake: "0.30", payout: "0.30", profit: "0.00", cashback: "0.3", points: "10" },
      ],
      [
        "?",
        false,
        { stake: "20.00", payout: "0.00", profit: "-20.00", cashback: "0", points: "0" },
      ],
    ]);
    expect(shown(settlementTotal(rows))).toEqual({
      stake: "20.30",
      payout: "0.30",
      profit: "-20.00",
      cashback: "0.3",
      points: "10",
    });
    const totals = (data: Record<string, unknown>) => {
      const t = orderTotals(data);
      return { count: t.count, amount: amountText(t.amount) };
    };
    expect(totals({ orders: [{ betting_amount: 10.1 }, { betting_amount: "20.2" }] })).toEqual({
      count: 2,
      amount: "30.30",
    });
    expect(totals({ orders: [], total_order_count: 9, total_betting_amount: "90" })).toEqual({
      count: 9,
      amount: "90.00",
    });
  });
});

describe("mute", () => {
  const now = new Date("2026-12-15T10:00:00Z");
  it.each([
    [undefined, false, undefined],
    ["not a date", false, undefined],
    ["2026-12-15T10:01:05.200Z", true, "已被禁言，剩余 1:06"],
    ["9999-12-31T23:59:59Z", true, "已被禁言（永久）"],
    ["2026-12-15T09:00:00Z", false, undefined],
  ])("%s", (text, muted, banner) => {
    const end = muteEnd(text);
    expect(isMuted(end, now)).toBe(muted);
    if (banner) expect(end && muteBanner(end, now)).toBe(banner);
  });

  it("re-arms a 30-day mute in steps and lifts it after its end", () => {
    let t = now.getTime();
    const timers: [() => void, number][] = [];
    const clock = {
      now: () => new Date(t),
      setTimeout: (f: () => void, ms: number) => timers.push([f, ms]),
      clearTimeout: vi.fn(),
    };
    const end = new Date(t + 30 * 24 * 3600 * 1000);
    const lift = vi.fn();
    armMuteLift(end, lift, clock);
    while (timers.length > 0 && !lift.mock.calls.length) {
      const [f, ms] = timers.shift() ?? [() => {}, 0];
      expect(ms).toBeLessThanOrEqual(MAX_TIMER_MS);
      t += ms;
      f();
    }
    expect(lift).toHaveBeenCalledOnce();
    expect(t).toBe(end.getTime() + 100);
    expect(timers.length).toBe(0);
  });

  it("times no permanent mute and none more than a year away", () => {
    expect(nextMuteWait(new Date("9999-12-31T23:59:59Z"), now)).toBeUndefined();
    expect(nextMuteWait(new Date("2028-01-01T00:00:00Z"), now)).toBeUndefined();
    expect(nextMuteWait(new Date(now.getTime() + 1000), now)).toBe(1100);
  });
});

describe("channel configuration cache", () => {
  it("shares a request in flight and refetches after a minute", async () => {
    let t = 0;
    const fetch = vi.fn(async (room: string) => ({
      lottery_game: { play_categories: [{ plays: [{ id: room }] }] },
    }));
    const cache = new ChannelConfigCache(fetch, () => t);
    const [a, b] = await Promise.all([cache.get("r"), cache.get("r")]);
    expect(a).toBe(b);
    expect(fetch).toHaveBeenCalledTimes(1);
    t = CONFIG_TTL_MS - 1;
    expect(cache.fresh("r")).toBe(a);
    await cache.get("r");
    expect(fetch).toHaveBeenCalledTimes(1);
    t = CONFIG_TTL_MS;
    await cache.get("r");
    expect(fetch).toHaveBeenCalledTimes(2);
  });

  it("a failed load is not cached", async () => {
    const fetch = vi.fn().mockRejectedValueOnce(new Error("down")).mockResolvedValue({});
    const cache = new ChannelConfigCache(fetch);
    await expect(cache.get("r")).rejects.toThrow("down");
    await expect(cache.get("r")).resolves.toEqual({});
  });
});

describe("keeping to the bottom", () => {
  // [scrollTop, scrollHeight, clientHeight]
  type At = [number, number, number];
  type Step =
    | ["scrolled", At]
    | ["user"]
    | ["last", boolean, FollowBehavior | undefined]
    | ["resized", At, FollowBehavior | undefined]
    | ["overdue", FollowBehavior | undefined];
  const metrics = ([scrollTop, scrollHeight, clientHeight]: At) => ({
    scrollTop,
    scrollHeight,
    clientHeight,
  });
  const settled: Step = ["resized", [500, 1000, 500], undefined];
  it.each<[string, Step[]]>([
    ["the first sizes go to the bottom", [["resized", [0, 1000, 500], "auto"]]],
    [
      "a long bubble measured after it was drawn",
      [
        settled,
        ["last", false, "smooth"],
        ["scrolled", [600, 1100, 500]],
        ["resized", [600, 1500, 500], "auto"],
        ["scrolled", [1000, 1500, 500]],
        ["resized", [1000, 1500, 500], undefined],
      ],
    ],
    [
      "a smooth follow's step between the growth and its measurement",
      [
        settled,
        ["last", false, "smooth"],
        ["scrolled", [560, 1100, 500]],
        ["scrolled", [580, 1400, 500]],
        ["resized", [580, 1400, 500], "smooth"],
      ],
    ],
    [
      "a smooth follow that ends at the old bottom of content grown unseen",
      [
        settled,
        ["resized", [500, 1100, 500], "auto"],
        ["last", false, "smooth"],
        // the web view's smooth scroll stops at the bottom it started with, 162 px short
        ["scrolled", [600, 1262, 500]],
        ["overdue", "auto"],
      ],
    ],
    [
      "the content shrinks under the bottom, measured before the scroll",
      [settled, ["resized", [400, 900, 500], undefined], ["last", false, "smooth"]],
    ],
    [
      "the content shrinks under the bottom, scrolled before it is measured",
      [settled, ["scrolled", [400, 900, 500]], ["last", false, "smooth"]],
    ],
    [
      "a smooth follow the web view dropped half-way",
      [
        settled,
        ["last", false, "smooth"],
        ["resized", [500, 1100, 500], "smooth"],
        ["scrolled", [540, 1100, 500]],
        ["overdue", "auto"],
      ],
    ],
    [
      "a smooth follow that arrived, or that the user stopped",
      [
        settled,
        ["last", false, "smooth"],
        ["scrolled", [500, 1000, 500]],
        ["overdue", undefined],
        ["last", false, "smooth"],
        ["user"],
        ["overdue", undefined],
      ],
    ],
    [
      "within 80 px of the bottom",
      [settled, ["scrolled", [420, 1000, 500]], ["last", false, "smooth"]],
    ],
    [
      "scrolled up: stays, even when the content grows",
      [
        settled,
        ["user"],
        ["scrolled", [419, 1000, 500]],
        ["last", false, undefined],
        ["resized", [419, 1300, 500], undefined],
      ],
    ],
    [
      "scrolled up: the user's own message is followed at once",
      [settled, ["scrolled", [0, 1000, 500]], ["last", true, "auto"]],
    ],
    ["the view shrinks under the keyboard", [settled, ["resized", [500, 1000, 350], "auto"]]],
    [
      "the user scrolls up during a follow",
      [
        settled,
        ["last", false, "smooth"],
        ["user"],
        ["scrolled", [200, 1000, 500]],
        ["resized", [200, 1300, 500], undefined],
        ["last", false, undefined],
      ],
    ],
  ])("%s", (_, steps) => {
    const follower = new BottomFollower();
    follower.resized(metrics([0, 0, 0]));
    for (const step of steps) {
      if (step[0] === "scrolled") follower.scrolled(metrics(step[1]));
      else if (step[0] === "user") follower.userScrolls();
      else if (step[0] === "last") expect(follower.lastChanged(step[1])).toBe(step[2]);
      else if (step[0] === "overdue") expect(follower.overdue()).toBe(step[1]);
      else expect(follower.resized(metrics(step[1]))).toBe(step[2]);
    }
  });
});

describe("the room's balance", () => {
  const wallet = (shortName: string, balance: unknown) => ({ currency: { shortName }, balance });
  it.each([
    [
      "the CNY wallet's",
      [wallet("USD", 1), wallet("CNY", "12345678901234567.89")],
      "12345678901234567.89",
    ],
    ["else the first wallet's", [wallet("USD", 2.5), wallet("EUR", 3)], "2.5"],
    ["a zero balance", [wallet("CNY", 0)], "0"],
    ["unknown: a null balance", [wallet("CNY", null)], undefined],
    ["unknown: no wallet", [], undefined],
    ["unknown: an answer that is no list", { items: [] }, undefined],
    ["unknown: no answer", undefined, undefined],
    ["unknown: entries that are no wallets", [null, 7], undefined],
  ])("%s", (_, answer, text) => expect(balanceOf(answer)?.toFixed()).toBe(text));
});
