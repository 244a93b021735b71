import { describe, expect, it, vi } from "vitest";
import { Channel } from "../../im/model/channel";
import { CMDContent, MessageText } from "../../im/model/contents/basic";
import { MessageExtra, type Message } from "../../im/model/message";
import { Reply } from "../../im/model/message_content";
import { MessageStatus } from "../../im/model/message_status";
import { MessageWrap } from "../../data/message_wrap";
import { TypingContent } from "../../services/typing/typing_content";
import type { ChatWrap } from "./chat_wrap";
import { ConversationVM } from "./conversation_vm";
import {
  ackPacket,
  channel,
  FakeWrap,
  image,
  makeDeps,
  msg,
  PEER,
  range,
  SELF,
  serverOf,
  settle,
} from "./testing/fake_deps";
import { eventually } from "../../lib/testing/eventually";

type Harness = ReturnType<typeof makeDeps>;

async function open(h: Harness, openAt = 0) {
  const vm = new ConversationVM<FakeWrap>(channel, h.deps, openAt);
  const scrolls: [string, string][] = [];
  vm.scrollToKeyImpl = (key, align) => {
    scrolls.push([key, align]);
    return vm.messages.some((w) => w.clientMsgNo === key);
  };
  const bottom = vi.fn();
  vm.scrollToBottomImpl = bottom;
  let atBottom = true;
  vm.queryAtBottom = () => atBottom;
  // the screen's render: after-render callbacks run once the rows are there
  vm.listen((afterRender) => afterRender?.());
  vm.didMount();
  await settle();
  return {
    vm,
    scrolls,
    bottom,
    setAtBottom: (v: boolean) => {
      atBottom = v;
    },
  };
}

const seqs = (vm: ConversationVM<FakeWrap>) => vm.messages.map((w) => w.messageSeq);

function ack(h: Harness, clientSeq: number, messageSeq: number, reasonCode: number) {
  h.im.ack(ackPacket(clientSeq, `9${messageSeq}`, messageSeq, reasonCode));
}

function cmd(h: Harness, name: string, param: unknown, from = PEER, at = channel) {
  const content = new CMDContent();
  content.cmd = name;
  content.param = param;
  const command = msg({ content, from });
  command.channel = at;
  for (const l of h.listeners.cmd) l(command);
}

describe("opening", () => {
  it("lands on the first unread with the divider and marks the conversation read", async () => {
    const h = makeDeps({ lastSeq: 100, unread: 12 });
    const { vm, scrolls } = await open(h);
    expect(vm.browseToMessageSeq).toBe(88);
    expect(vm.unreadBoundarySeq).toBe(88);
    expect(vm.unreadDividerBeforeKey).toBe("c89");
    expect(h.pages.syncMessagesFirstLoad).toHaveBeenCalledTimes(1);
    expect(seqs(vm)).toEqual(range(71, 100).map((m) => m.messageSeq));
    expect(scrolls).toContainEqual(["c89", "start"]);
    expect(h.conversation()?.unread).toBe(0);
    expect(vm.orgUnreadCount).toBe(12);
    expect(vm.needSetUnread).toBe(true);
  });

  it("with more unread than a page asks the server from five before the anchor", async () => {
    const h = makeDeps({ lastSeq: 100, unread: 40 });
    const { vm } = await open(h);
    expect(h.pages.syncGetMessages).toHaveBeenCalledWith(channel, {
      startMessageSeq: 56,
      limit: 30,
      pullMode: 1,
    });
    expect(vm.messages[0]?.messageSeq).toBe(56);
    expect(vm.unreadDividerBeforeKey).toBe("c61");
  });

  // a conversation that began while the user was away: even its first message is unread
  it.each([[20], [80], [150], [300]])(
    "with all of its %i messages unread opens at the first under the divider",
    async (unread) => {
      const h = makeDeps({ lastSeq: unread, unread });
      const { vm, scrolls } = await open(h);
      expect(vm.browseToMessageSeq).toBe(0);
      expect(vm.pendingInitialLocateSeq).toBe(1);
      expect(vm.messages[0]?.messageSeq).toBe(1);
      expect(vm.unreadDividerBeforeKey).toBe("c1");
      expect(scrolls).toContainEqual(["c1", "start"]);
    },
  );

  it("with 301 unread shows no divider", async () => {
    const { vm } = await open(makeDeps({ lastSeq: 1000, unread: 301 }));
    expect(vm.unreadDividerBeforeKey).toBeUndefined();
    expect(vm.pendingInitialLocateSeq).toBeUndefined();
  });

  it("opening at a sequence flashes it, centres it and marks the history split after it", async () => {
    const h = makeDeps({ lastSeq: 100, unread: 3 });
    const { vm, scrolls } = await open(h, 50);
    expect(h.pages.syncGetMessages).toHaveBeenCalledWith(channel, {
      startMessageSeq: 45,
      limit: 30,
      pullMode: 1,
    });
    expect(vm.findMessageWithMessageSeq(50)?.locateRemind).toBe(true);
    expect(scrolls).toContainEqual(["c50", "center"]);
    expect(vm.historySplitAfterKey).toBe("c50");
    expect(vm.unreadDividerBeforeKey).toBeUndefined();
  });

  it("holds trims until 1 s after the first page", async () => {
    const h = makeDeps({ lastSeq: 100, unread: 12 });
    const { vm } = await open(h);
    expect(vm.pendingInitialLocateSeq).toBe(89);
    h.advance(999);
    expect(vm.pendingInitialLocateSeq).toBe(89);
    h.advance(1);
    expect(vm.pendingInitialLocateSeq).toBeUndefined();
  });

  it("masks prohibited words in what the rows show, never in the messages", async () => {
    const h = makeDeps({ lastSeq: 2 });
    const edited = msg({ seq: 2, text: "fine" });
    edited.remoteExtra = Object.assign(new MessageExtra(), {
      messageID: "id2",
      isEdit: true,
      contentEdit: new MessageText("now bad"),
    });
    h.pages.syncMessagesFirstLoad.mockResolvedValueOnce([msg({ seq: 1, text: "so bad" }), edited]);
    const { vm } = await open(h);
    for (const l of h.listeners.message) l(msg({ seq: 3, text: "bad news" }));
    // several refreshes: the mask never reaches the message, so it never masks twice either
    vm.refreshMessages([...vm.messagesOfOrigin]);
    const rows = vm.messages.map((w) => [
      w.messageSeq,
      w.shown,
      (w.content as MessageText).content,
    ]);
    expect(rows).toEqual([
      [1, "so ***", "so bad"],
      [2, "now ***", "fine"],
      [3, "*** news", "bad news"],
    ]);
    expect((edited.remoteExtra.contentEdit as MessageText).content).toBe("now bad");
  });

  it("keeps neither deleted messages nor duplicates, and puts pending sends last", async () => {
    const h = makeDeps({ lastSeq: 3 });
    const pending = new FakeWrap(
      msg({ from: SELF, clientMsgNo: "p1", timestamp: h.now() / 1000 - 10 }),
    );
    h.deps.sendQueue.add(channel, pending);
    h.pages.syncMessagesFirstLoad.mockResolvedValueOnce([
      msg({ seq: 1 }),
      msg({ seq: 2, deleted: true }),
      msg({ seq: 3 }),
      msg({ seq: 3 }),
    ]);
    const { vm } = await open(h);
    expect(vm.messages.map((w) => w.clientMsgNo)).toEqual(["c1", "c3", "p1"]);
  });
});

/**
 * The server of `serverOf`, with the sequences from..to marked deleted; a first page with no
 * stored rows is its newest page.
 */
function withDeleted(h: Harness, lastSeq: number, from: number, to: number) {
  const server = serverOf(lastSeq);
  const marked = (page: Message[]) =>
    page.map((m) => {
      m.isDeleted = m.messageSeq >= from && m.messageSeq <= to;
      return m;
    });
  h.pages.syncGetMessages.mockImplementation(async (_c, r) => marked(server(r)));
  h.pages.syncMessagesFirstLoad.mockImplementation(async (_c, limit) =>
    marked(server({ startMessageSeq: lastSeq, limit, pullMode: 0 })),
  );
}
const asked = (h: Harness) =>
  h.pages.syncGetMessages.mock.calls.map(
    ([, r]) => `${r.pullMode ? "up" : "down"} ${r.startMessageSeq}`,
  );

describe("paging", () => {
  it("an older page is put before the window; the first message ends paging", async () => {
    const h = makeDeps({ lastSeq: 45 });
    const { vm } = await open(h);
    expect(seqs(vm)[0]).toBe(16);
    await vm.pulldownMessages();
    expect(h.pages.syncGetMessages).toHaveBeenLastCalledWith(channel, {
      startMessageSeq: 15,
      limit: 30,
      pullMode: 0,
    });
    expect(seqs(vm)).toEqual(range(1, 45).map((m) => m.messageSeq));
    expect(vm.pulldownFinished).toBe(true);
    expect(vm.loading).toBe(false);
  });

  it("a failed older page leaves the window and resets loading", async () => {
    const h = makeDeps({ lastSeq: 100 });
    const { vm } = await open(h);
    h.pages.syncGetMessages.mockRejectedValueOnce(new Error("offline"));
    await vm.pulldownMessages();
    expect(seqs(vm)).toEqual(range(71, 100).map((m) => m.messageSeq));
    expect(vm.loading).toBe(false);
    expect(vm.pulldownFinished).toBe(false);
  });

  it("a first page that stops short of the last message is followed at once by the newer one", async () => {
    const h = makeDeps({ lastSeq: 100, unread: 40 });
    const { vm } = await open(h);
    expect(h.pages.syncGetMessages).toHaveBeenLastCalledWith(channel, {
      startMessageSeq: 85,
      limit: 30,
      pullMode: 1,
    });
    expect(seqs(vm).at(-1)).toBe(100);
    expect(new Set(seqs(vm)).size).toBe(seqs(vm).length);
    expect(vm.hasMoreBelow()).toBe(false);
  });

  it("the top reached while the newer page is read is watched again once that page is in", async () => {
    const h = makeDeps({ lastSeq: 200, unread: 180 });
    let release: () => void = () => {};
    const held = new Promise<void>((resolve) => (release = resolve));
    const server = serverOf(200);
    h.pages.syncGetMessages.mockImplementation(async (_c, r) => {
      if (r.pullMode === 1 && r.startMessageSeq > 16) await held;
      return server(r);
    });
    // opened at the first unread (21), the top is in reach at once, while the newer page is read
    const { vm } = await open(h);
    expect(vm.loading).toBe(true);
    const watched = vm.topReadOn;
    await vm.pulldownMessages();
    expect(seqs(vm)[0]).toBe(16);
    release();
    await settle();
    expect(seqs(vm).at(-1)).toBe(74);
    expect(vm.topReadOn).not.toBe(watched);
    // the list asks again: the older page comes
    await vm.pulldownMessages();
    expect(seqs(vm)[0]).toBe(1);
  });

  it("a newer page is appended while the window does not reach the last message", async () => {
    const h = makeDeps({ lastSeq: 200, unread: 180 });
    const { vm } = await open(h);
    expect(seqs(vm)).toEqual(range(16, 74).map((m) => m.messageSeq));
    expect(vm.hasMoreBelow()).toBe(true);
    await vm.pullupMessages();
    expect(h.pages.syncGetMessages).toHaveBeenLastCalledWith(channel, {
      startMessageSeq: 74,
      limit: 30,
      pullMode: 1,
    });
    expect(seqs(vm)).toEqual(range(16, 103).map((m) => m.messageSeq));
  });

  describe("pages through runs of deleted messages", () => {
    it.each([
      { name: "30 deleted above the window", from: 11, to: 40, asks: ["down 40", "down 10"] },
      {
        name: "60 deleted above the window",
        from: 11,
        to: 70,
        asks: ["down 70", "down 40", "down 10"],
      },
    ])("older: $name", async ({ from, to, asks }) => {
      const h = makeDeps({ lastSeq: 100 });
      h.pages.syncMessagesFirstLoad.mockResolvedValueOnce(range(to + 1, 100));
      const { vm } = await open(h);
      withDeleted(h, 100, from, to);
      await vm.pulldownMessages();
      expect(asked(h)).toEqual(asks);
      expect(seqs(vm)).toEqual([...range(1, 10), ...range(to + 1, 100)].map((m) => m.messageSeq));
      expect(vm.pulldownFinished).toBe(true);
      expect(vm.loading).toBe(false);
    });

    it("older: a run longer than one reach reads through goes on at the next reach from where it stopped", async () => {
      const h = makeDeps({ lastSeq: 1000 });
      const { vm } = await open(h);
      withDeleted(h, 1000, 11, 970);
      await vm.pulldownMessages();
      // twenty pages of deleted messages: nothing shown yet, the top is not the end
      expect(h.pages.syncGetMessages).toHaveBeenCalledTimes(20);
      expect(seqs(vm)).toEqual(range(971, 1000).map((m) => m.messageSeq));
      expect(vm.pulldownFinished).toBe(false);
      await vm.pulldownMessages();
      expect(asked(h)[20]).toBe("down 370");
      expect(seqs(vm).slice(0, 10)).toEqual(range(1, 10).map((m) => m.messageSeq));
      expect(vm.pulldownFinished).toBe(true);
    });

    // the first page (56..85) read the run's start: the newer pages go on from its end
    it.each([
      {
        name: "a run with kept messages after it",
        last: 100,
        to: 95,
        asks: ["up 85"],
        window: [...range(56, 60), ...range(96, 100)],
      },
      {
        name: "a deleted tail",
        last: 100,
        to: 100,
        asks: ["up 85"],
        window: range(56, 60),
      },
      {
        name: "a run over several pages",
        last: 200,
        to: 180,
        asks: ["up 85", "up 114", "up 143", "up 172"],
        window: [...range(56, 60), ...range(181, 200)],
      },
    ])("newer: $name", async ({ last, to, asks, window }) => {
      const h = makeDeps({ lastSeq: last, unread: last - 60 });
      withDeleted(h, last, 61, to);
      // the first page (56..85) keeps 56..60 only: the newer pages are asked at once
      const { vm } = await open(h);
      expect(asked(h)).toEqual(["up 56", ...asks]);
      expect(seqs(vm)).toEqual(window.map((m) => m.messageSeq));
      // the end is reached: the next reach of the bottom asks for nothing again
      expect(vm.hasMoreBelow()).toBe(false);
      await vm.pullupMessages();
      expect(asked(h)).toEqual(["up 56", ...asks]);
      // and a new message is appended to the window
      for (const l of h.listeners.message) l(msg({ seq: last + 1 }));
      expect(seqs(vm).at(-1)).toBe(last + 1);
    });
  });

  describe("a first page of deleted messages only", () => {
    const peerSays = (h: Harness, seq: number) => {
      for (const l of h.listeners.message) l(msg({ seq }));
    };

    it.each([
      { name: "the newest 30 deleted", from: 71, asks: ["down 70"], window: range(41, 70) },
      { name: "the newest 45 deleted", from: 56, asks: ["down 70"], window: range(41, 55) },
      {
        name: "the newest 75 deleted",
        from: 26,
        asks: ["down 70", "down 40"],
        window: range(11, 25),
      },
      {
        name: "all history deleted",
        from: 1,
        asks: ["down 70", "down 40", "down 10"],
        window: [],
      },
    ])("reads on below it: $name", async ({ from, asks, window }) => {
      const h = makeDeps({ lastSeq: 100 });
      withDeleted(h, 100, from, 100);
      const { vm } = await open(h);
      expect(asked(h)).toEqual(asks);
      expect(seqs(vm)).toEqual(window.map((m) => m.messageSeq));
      expect(vm.loading).toBe(false);
      // the deleted run counts as reached: nothing is left below, a new message shows
      expect(vm.hasMoreBelow()).toBe(false);
      peerSays(h, 101);
      expect(seqs(vm)).toEqual([...window, msg({ seq: 101 })].map((m) => m.messageSeq));
      const first = window[0];
      expect(vm.pulldownFinished).toBe(first === undefined);
      if (first === undefined) return;
      // older pages go on from the first message kept
      await vm.pulldownMessages();
      expect(asked(h).at(-1)).toBe(`down ${first.messageSeq - 1}`);
      expect(seqs(vm)[0]).toBe(Math.max(first.messageSeq - 30, 1));
    });

    it("reads a bounded number of pages, and older pages go on from where it stopped", async () => {
      const h = makeDeps({ lastSeq: 1000 });
      withDeleted(h, 1000, 11, 1000);
      const { vm } = await open(h);
      // the first page and twenty more find nothing; without a row there is no top for the
      // list to reach, so the reading goes on from where it stopped, not reading the run again
      await eventually(() => expect(vm.pulldownFinished).toBe(true));
      expect(asked(h)[19]).toBe("down 400");
      expect(asked(h)[20]).toBe("down 370");
      expect(asked(h)).toHaveLength(20 + 13);
      expect(seqs(vm)).toEqual(range(1, 10).map((m) => m.messageSeq));
      expect(vm.hasMoreBelow()).toBe(false);
      peerSays(h, 1001);
      expect(seqs(vm)).toEqual([...range(1, 10), msg({ seq: 1001 })].map((m) => m.messageSeq));
    });

    it("with a row shown, a first page's read stopped at its bound waits for the list's top", async () => {
      const h = makeDeps({ lastSeq: 1000 });
      withDeleted(h, 1000, 11, 1000);
      h.deps.sendQueue.add(
        channel,
        new FakeWrap(msg({ from: SELF, clientMsgNo: "p1", timestamp: h.now() / 1000 - 10 })),
      );
      const { vm } = await open(h);
      expect(asked(h)).toHaveLength(20);
      expect(vm.messages.map((w) => w.clientMsgNo)).toEqual(["p1"]);
      expect(vm.topReadOn).toBe(1);
      await vm.pulldownMessages();
      expect(asked(h)[20]).toBe("down 370");
    });

    // the newest 660 deleted: the first page and the 20 pages after it find none, and a list
    // without rows has no top to reach
    it("a first page that finds no row reads on by itself to the kept history", async () => {
      const h = makeDeps({ lastSeq: 1000 });
      withDeleted(h, 1000, 341, 1000);
      const { vm } = await open(h);
      await eventually(() => expect(seqs(vm).at(-1)).toBe(340));
      expect(seqs(vm)[0]).toBe(311);
      expect(vm.loading).toBe(false);
    });

    it("reads on without rows no further once the conversation is closed, nor past a failure", async () => {
      const h = makeDeps({ lastSeq: 1000 });
      withDeleted(h, 1000, 11, 1000);
      const vm = new ConversationVM<FakeWrap>(channel, h.deps, 0);
      vm.listen((afterRender) => afterRender?.());
      vm.didMount();
      vm.didUnMount();
      await settle();
      expect(asked(h)).toHaveLength(20);

      const again = makeDeps({ lastSeq: 1000 });
      withDeleted(again, 1000, 11, 1000);
      const pages = again.pages.syncGetMessages.getMockImplementation();
      let n = 0;
      again.pages.syncGetMessages.mockImplementation(async (c, r) => {
        if (++n > 25) throw new Error("offline");
        return (await pages?.(c, r)) ?? [];
      });
      const other = await open(again);
      await eventually(() => expect(n).toBeGreaterThan(25));
      await settle();
      expect(n).toBe(26);
      expect(other.vm.loading).toBe(false);
      expect(seqs(other.vm)).toEqual([]);
    });

    it("a read stopped at its bound has the list watch its top again; a failure or the end does not", async () => {
      const h = makeDeps({ lastSeq: 1000 });
      const { vm } = await open(h);
      withDeleted(h, 1000, 11, 970);
      const start = vm.topReadOn;
      await vm.pulldownMessages();
      expect(seqs(vm)[0]).toBe(971);
      const bounded = vm.topReadOn;
      expect(bounded).not.toBe(start);
      h.pages.syncGetMessages.mockRejectedValueOnce(new Error("offline"));
      await vm.pulldownMessages();
      expect(vm.topReadOn).toBe(bounded);
      expect(vm.loading).toBe(false);
      await vm.pulldownMessages();
      expect(seqs(vm)[0]).toBe(1);
      expect(vm.pulldownFinished).toBe(true);
      expect(vm.topReadOn).toBe(bounded);
    });

    it("shows a message that came while it loaded", async () => {
      const h = makeDeps({ lastSeq: 100 });
      withDeleted(h, 101, 1, 100);
      let answer: (page: Message[]) => void = () => {};
      h.pages.syncMessagesFirstLoad.mockImplementationOnce(
        () => new Promise<Message[]>((resolve) => (answer = resolve)),
      );
      const { vm } = await open(h);
      peerSays(h, 101);
      answer(range(71, 100, { deleted: true }));
      await settle();
      expect(asked(h)).toEqual(["down 70", "down 40", "down 10", "up 100"]);
      expect(seqs(vm)).toEqual([101]);
      expect(vm.hasMoreBelow()).toBe(false);
      peerSays(h, 102);
      expect(seqs(vm)).toEqual([101, 102]);
    });

    it("opened at the first unread reads on below it, and newer pages go on above the run", async () => {
      const h = makeDeps({ lastSeq: 100, unread: 40 });
      withDeleted(h, 100, 56, 85);
      const { vm } = await open(h);
      // and the newer pages are asked at once, above the run
      expect(asked(h)).toEqual(["up 56", "down 55", "up 85"]);
      expect(seqs(vm)).toEqual([...range(26, 55), ...range(86, 100)].map((m) => m.messageSeq));
      expect(vm.hasMoreBelow()).toBe(false);
    });
  });

  it("fills missing image paths of a page from the store", async () => {
    const h = makeDeps({ lastSeq: 40 });
    const { vm } = await open(h);
    h.mediaPaths.set("id9", { localPath: "/f/9.png", thumbPath: "/t/9.png", mediaStatus: "done" });
    h.pages.syncGetMessages.mockResolvedValueOnce([image(9), msg({ seq: 10 })]);
    await vm.pulldownMessages();
    expect(vm.findMessageWithMessageSeq(9)).toMatchObject({
      localPath: "/f/9.png",
      thumbPath: "/t/9.png",
    });
    expect(h.deps.images.addImages).toHaveBeenCalledWith(
      [{ url: "img/9.png", width: 400, height: 300, channelId: "c1", messageSeq: 9 }],
      "c1",
    );
  });
});

describe("trimming", () => {
  async function bigWindow(length: number) {
    const h = makeDeps({ lastSeq: length });
    const { vm } = await open(h);
    vm.refreshMessages(range(1, length).map((m) => new FakeWrap(m)));
    h.advance(1000);
    return { h, vm };
  }

  it("cuts around the visible rows, at most once per 500 ms, re-enabling older pages", async () => {
    const { h, vm } = await bigWindow(2000);
    vm.pulldownFinished = true;
    vm.trimToVisibleWindow(1000, 1010);
    expect(seqs(vm)[0]).toBe(601);
    expect(vm.messages).toHaveLength(811);
    expect(vm.pulldownFinished).toBe(false);
    vm.refreshMessages(range(1, 2000).map((m) => new FakeWrap(m)));
    vm.trimToVisibleWindow(1000, 1010);
    expect(vm.messages).toHaveLength(2000);
    h.advance(500);
    vm.trimToVisibleWindow(1000, 1010);
    expect(vm.messages).toHaveLength(811);
  });

  it("never trims a window of 1000, nor in multi-select", async () => {
    const { vm } = await bigWindow(1000);
    vm.trimToVisibleWindow(999, 999);
    expect(vm.messages).toHaveLength(1000);
    vm.refreshMessages(range(1, 1500).map((m) => new FakeWrap(m)));
    vm.editOn = true;
    vm.trimToVisibleWindow(1400, 1499);
    expect(vm.messages).toHaveLength(1500);
  });

  it("the scroll-to-bottom button keeps the last 1000 when the window reaches the end", async () => {
    const { vm } = await bigWindow(1500);
    await vm.onDownArrow();
    expect(vm.messages).toHaveLength(1000);
    expect(seqs(vm)[0]).toBe(501);
  });
});

describe("live messages", () => {
  it("a message from someone else while the window is behind is not appended; the count grows", async () => {
    const h = makeDeps({ lastSeq: 200, unread: 180 });
    const { vm, setAtBottom } = await open(h);
    setAtBottom(false);
    const appended = vi.fn();
    vm.onMessageAppended = appended;
    const before = vm.messages.length;
    for (const l of h.listeners.message) l(msg({ seq: 201 }));
    expect(vm.messages).toHaveLength(before);
    expect(vm.lastMessage?.messageSeq).toBe(201);
    expect(vm.unreadCount).toBe(181);
    expect(appended).toHaveBeenCalledTimes(1);
  });

  it("at the bottom a new message is appended and read", async () => {
    const h = makeDeps({ lastSeq: 100 });
    const { vm } = await open(h);
    for (const l of h.listeners.message) l(msg({ seq: 101 }));
    expect(seqs(vm).at(-1)).toBe(101);
    expect(vm.browseToMessageSeq).toBe(101);
    expect(vm.unreadCount).toBe(0);
  });

  it("ignores other channels, real-time data and unpersisted messages", async () => {
    const h = makeDeps({ lastSeq: 10 });
    const { vm } = await open(h);
    const other = msg({ seq: 11 });
    other.channel = new Channel("x", 1);
    const rtc = msg({ seq: 12 });
    Object.defineProperty(rtc, "contentType", { value: 9994 });
    const volatile = msg({ seq: 13 });
    volatile.header.noPersist = true;
    for (const m of [other, rtc, volatile]) for (const l of h.listeners.message) l(m);
    expect(seqs(vm).at(-1)).toBe(10);
  });

  it("the user's own send is appended, scrolled to and queued; the sync manager stores it", async () => {
    const h = makeDeps({ lastSeq: 100, unread: 40 });
    const { vm, bottom } = await open(h);
    const sent = await vm.sendMessage(new MessageText("hi"));
    await settle();
    expect(vm.messages.at(-1)?.clientMsgNo).toBe(sent.clientMsgNo);
    expect(bottom).toHaveBeenCalled();
    expect(vm.getSendingMessages().map((w) => w.clientMsgNo)).toEqual([sent.clientMsgNo]);
  });

  it("a typing indicator sits at the end and goes away", async () => {
    const h = makeDeps({ lastSeq: 5 });
    const { vm } = await open(h);
    const typer = msg({ clientMsgNo: PEER, content: new TypingContent(PEER, "Peer") });
    h.setTyper(typer);
    for (const l of h.listeners.typing) l(channel, true);
    for (const l of h.listeners.typing) l(channel, true);
    expect(vm.messages.filter((w) => w.contentType === -2)).toHaveLength(1);
    expect(vm.messages.at(-1)?.preMessage?.messageSeq).toBe(5);
    h.setTyper(undefined);
    for (const l of h.listeners.typing) l(channel, false);
    expect(vm.messages.at(-1)?.messageSeq).toBe(5);
  });
});

describe("acknowledgements", () => {
  it("success gives the sequence and order, Normal status and a new row object", async () => {
    const h = makeDeps({ lastSeq: 10 });
    const { vm } = await open(h);
    const sent = await vm.sendMessage(new MessageText("hi"));
    const before = vm.findMessageWithClientMsgNo(sent.clientMsgNo);
    ack(h, sent.clientSeq ?? -1, 11, 1);
    const after = vm.findMessageWithClientMsgNo(sent.clientMsgNo);
    expect(after).not.toBe(before);
    expect(after).toMatchObject({
      messageSeq: 11,
      messageID: "911",
      order: 110_000,
      status: 1,
      reasonCode: 1,
    });
    expect(vm.messages[vm.messages.length - 2]?.nextMessage).toBe(after);
    expect(vm.lastMessage?.messageSeq).toBe(11);
    expect(vm.getSendingMessages()).toEqual([]);
  });

  it("failure marks the send failed and keeps it queued until it is 600 s old", async () => {
    const h = makeDeps({ lastSeq: 10 });
    const { vm } = await open(h);
    const sent = await vm.sendMessage(new MessageText("hi"));
    ack(h, sent.clientSeq ?? -1, 0, 4);
    const shown = vm.findMessageWithClientMsgNo(sent.clientMsgNo);
    expect(shown).toMatchObject({ status: MessageStatus.Fail, reasonCode: 4 });
    expect(shown?.order).toBeGreaterThan(100_000);
    vm.didUnMount();

    const again = await open(h);
    expect(again.vm.messages.at(-1)?.clientMsgNo).toBe(sent.clientMsgNo);
    again.vm.didUnMount();
    h.advance(600_000);
    const later = await open(h);
    expect(later.vm.messages.some((w) => w.clientMsgNo === sent.clientMsgNo)).toBe(false);
  });

  it("a failed upload marks its message failed", async () => {
    const h = makeDeps({ lastSeq: 10 });
    const { vm } = await open(h);
    const sent = await vm.sendMessage(new MessageText("pic"));
    for (const l of h.listeners.task) l({ id: sent.clientMsgNo, status: 3 });
    expect(vm.findMessageWithClientMsgNo(sent.clientMsgNo)?.status).toBe(MessageStatus.Fail);
  });
});

describe("revokes, extras and media", () => {
  it("a revoked image leaves the viewer list and the wrap is replaced", async () => {
    const h = makeDeps({ lastSeq: 3 });
    h.pages.syncMessagesFirstLoad.mockResolvedValueOnce([
      msg({ seq: 1 }),
      image(2),
      msg({ seq: 3 }),
    ]);
    const { vm } = await open(h);
    const before = vm.findMessageWithMessageSeq(2);
    cmd(h, "messageRevoke", { message_id: "id2" });
    const after = vm.findMessageWithMessageSeq(2);
    expect(after).not.toBe(before);
    expect(after?.remoteExtra).toMatchObject({ revoke: true, revoker: PEER });
    expect(h.deps.images.deleteChannelImages).toHaveBeenCalledWith("c1", 2);
    expect(vm.messagesOfOrigin).toContain(after);
  });

  it.each([
    ["the author", PEER, PEER],
    ["a manager, of another member's message", "manager", "manager"],
  ])("a revoke by %s credits the command's sender", async (_who, from, revoker) => {
    const h = makeDeps({ lastSeq: 2 });
    const { vm } = await open(h);
    cmd(h, "messageRevoke", { message_id: "id2" }, from);
    expect(vm.findMessageWithMessageSeq(2)?.remoteExtra).toMatchObject({ revoke: true, revoker });
  });

  it("a revoke sent in another conversation changes nothing here", async () => {
    const h = makeDeps({ lastSeq: 2 });
    const { vm } = await open(h);
    cmd(h, "messageRevoke", { message_id: "id2" }, PEER, new Channel("c9", 1));
    expect(vm.findMessageWithMessageSeq(2)?.remoteExtra.revoke).toBe(false);
  });

  it("extras replace the remote extra, reset the parts and update quoting replies", async () => {
    const h = makeDeps({ lastSeq: 3 });
    const quoting = msg({ seq: 3 });
    quoting.content.reply = Object.assign(new Reply(), { messageID: "id1" });
    h.pages.syncMessagesFirstLoad.mockResolvedValueOnce([
      msg({ seq: 1 }),
      msg({ seq: 2 }),
      quoting,
    ]);
    const { vm } = await open(h);
    const extra = Object.assign(new MessageExtra(), {
      messageID: "id1",
      isEdit: true,
      extraVersion: 7,
      contentEdit: new MessageText("edited"),
    });
    h.im.extras = [extra];
    cmd(h, "syncMessageExtra", { channel_id: "c1", channel_type: 1 });
    await settle();
    expect(h.im.syncMessageExtras).toHaveBeenCalledWith(channel, 0);
    const edited = vm.findMessageWithMessageID("id1");
    expect(edited?.remoteExtra).toBe(extra);
    expect(edited?.partsReset).toBe(1);
    expect(vm.findMessageWithMessageSeq(3)?.content.reply?.content).toBe(extra.contentEdit);
    expect(vm.findMaxExtraVersion()).toBe(7);
  });

  it("an arrived image replaces its row with one holding the local files", async () => {
    const h = makeDeps({ lastSeq: 2 });
    h.pages.syncMessagesFirstLoad.mockResolvedValueOnce([msg({ seq: 1 }), image(2)]);
    const { vm } = await open(h);
    for (const l of h.listeners.sync)
      l({
        type: "image_done",
        conversationId: "1_c1",
        messageId: "id2",
        localPath: "/f",
        thumbPath: "/t",
      });
    expect(vm.findMessageWithMessageSeq(2)).toMatchObject({
      localPath: "/f",
      thumbPath: "/t",
      mediaStatus: "done",
    });
  });

  it("queues the shown images without local files when idle, and reports their arrival", async () => {
    const h = makeDeps({ lastSeq: 2 });
    h.pages.syncMessagesFirstLoad.mockResolvedValueOnce([msg({ seq: 1 }), image(2)]);
    await open(h);
    h.advance(200);
    expect(h.deps.downloads.enqueue).toHaveBeenCalledWith(
      expect.objectContaining({
        messageId: "id2",
        url: "https://chat.example/img/2.png",
        token: "tok",
        priority: false,
      }),
    );
    const job = vi.mocked(h.deps.downloads.enqueue).mock.calls[0]?.[0] as {
      onDone: (paths: { local_path: string; thumb_path: string }) => void;
    };
    job.onDone({ local_path: "/l.png", thumb_path: "/t.jpg" });
    expect(h.deps.sync.notifyImageDone).toHaveBeenCalledWith("1_c1", "id2", "/l.png", "/t.jpg");
  });

  it("a first page from the store shows the local files the store has for its images", async () => {
    const h = makeDeps({ lastSeq: 3 });
    h.pages.syncMessagesFirstLoad.mockResolvedValueOnce([msg({ seq: 1 }), image(2), image(3)]);
    h.mediaPaths.set("id2", {
      localPath: "/c/2.png",
      thumbPath: "/c/2_t.jpg",
      mediaStatus: "done",
    });
    const { vm } = await open(h);
    expect(h.deps.store.getMediaPaths).toHaveBeenCalledWith(["id2", "id3"]);
    expect(vm.findMessageWithMessageSeq(2)).toMatchObject({
      localPath: "/c/2.png",
      thumbPath: "/c/2_t.jpg",
    });
    expect(vm.findMessageWithMessageSeq(3)?.localPath).toBeUndefined();
  });
});

describe("a send while the first page loads", () => {
  it("keeps its live state when the page brings the stored copy", async () => {
    const h = makeDeps({ lastSeq: 1 });
    let answer: (messages: Message[]) => void = () => {};
    h.pages.syncMessagesFirstLoad.mockImplementationOnce(
      () => new Promise<Message[]>((resolve) => (answer = resolve)),
    );
    const { vm } = await open(h);
    // a send from outside the screen (the local gateway), whose upload fails at once
    const sent = await h.im.send(new MessageText("图"), channel);
    for (const l of h.im.taskListeners) l({ id: sent.clientMsgNo, status: 3 });
    const stored = msg({ from: SELF, text: "图", clientMsgNo: sent.clientMsgNo });
    stored.messageID = sent.clientMsgNo;
    stored.status = MessageStatus.Normal;
    answer([msg({ seq: 1 }), stored]);
    await settle();
    const copies = vm.messages.filter((w) => w.clientMsgNo === sent.clientMsgNo);
    expect(copies.map((w) => w.status)).toEqual([MessageStatus.Fail]);
    expect(seqs(vm)).toEqual([1, 0]);
  });

  // a refused send keeps no sequence: it must not stand above the history, nor end the paging up
  it.each([
    { name: "before the page lands", deleted: 0, older: range(941, 970) },
    { name: "into a window its deleted page left empty", deleted: 990, older: range(1, 10) },
  ])("follows the history the pages bring: $name", async ({ deleted, older }) => {
    const h = makeDeps({ lastSeq: 1000 });
    withDeleted(h, 1000, 1001 - deleted, 1000);
    let answer: () => void = () => {};
    const first = h.pages.syncMessagesFirstLoad.getMockImplementation();
    h.pages.syncMessagesFirstLoad.mockImplementationOnce(
      (c, limit) =>
        new Promise<Message[]>((resolve) => (answer = () => void first?.(c, limit).then(resolve))),
    );
    const { vm } = await open(h);
    const sent = await vm.sendMessage(new MessageText("hi"));
    answer();
    await settle();
    ack(h, sent.clientSeq ?? -1, 0, 4);
    const page = deleted > 0 ? [] : range(971, 1000);
    expect(seqs(vm)).toEqual([...page, sent].map((m) => m.messageSeq));
    expect(vm.messages.at(-1)?.clientMsgNo).toBe(sent.clientMsgNo);
    await vm.pulldownMessages();
    expect(vm.messages.map((w) => w.clientMsgNo)).toEqual(
      [...older, ...page, sent].map((m) => m.clientMsgNo),
    );
    expect(vm.pulldownFinished).toBe(deleted > 0);
  });
});

describe("the user's own message while the window stops short of the newest", () => {
  // an opening at the first of 180 unread shows 16..74; the service holds 1..200
  it.each([
    { name: "a reply sent here, acknowledged", from: "here" },
    { name: "a message sent from another device", from: "elsewhere" },
  ])("$name: the messages between still come, in order", async ({ from }) => {
    const h = makeDeps({ lastSeq: 200, unread: 180 });
    const { vm } = await open(h);
    expect(seqs(vm).at(-1)).toBe(74);
    if (from === "here") {
      const sent = await vm.sendMessage(new MessageText("回一句"));
      ack(h, sent.clientSeq ?? -1, 201, 1);
    } else {
      for (const l of h.listeners.message) l(msg({ seq: 201, from: SELF }));
    }
    // the end is reached again and again while more is below
    for (let i = 0; i < 10 && vm.hasMoreBelow(); i++) await vm.pullupMessages();
    expect(seqs(vm)).toEqual(range(16, 201).map((m) => m.messageSeq));
    expect(vm.hasMoreBelow()).toBe(false);
    // and the next message joins the window
    for (const l of h.listeners.message) l(msg({ seq: 202 }));
    expect(seqs(vm).at(-1)).toBe(202);
  });

  it("a newest message the service never gives holds the window no longer than before", async () => {
    // the list names 200 as the newest, but the service's pages end at 74
    const h = makeDeps({ lastSeq: 200, unread: 180 });
    h.pages.syncGetMessages.mockImplementation(async (_c, r) => serverOf(74)(r));
    const { vm } = await open(h);
    const sent = await vm.sendMessage(new MessageText("回一句"));
    ack(h, sent.clientSeq ?? -1, 201, 1);
    await vm.pullupMessages();
    expect(vm.hasMoreBelow()).toBe(false);
    for (const l of h.listeners.message) l(msg({ seq: 202 }));
    expect(seqs(vm).slice(-2)).toEqual([201, 202]);
  });

  it("a send still unconfirmed sorts after the pages that come below the window", async () => {
    const h = makeDeps({ lastSeq: 200, unread: 180 });
    const { vm } = await open(h);
    const sent = await vm.sendMessage(new MessageText("回一句"));
    await vm.pullupMessages();
    expect(vm.messages.at(-1)?.clientMsgNo).toBe(sent.clientMsgNo);
    expect(seqs(vm).slice(-2)).toEqual([103, 0]);
  });
});

describe("a send before the first page, beside messages that came meanwhile", () => {
  /** Holds the store-first page until `land()`: it was made before what comes meanwhile. */
  function holdFirstPage(h: Harness) {
    let land: () => void = () => {};
    const first = h.pages.syncMessagesFirstLoad.getMockImplementation();
    h.pages.syncMessagesFirstLoad.mockImplementationOnce(
      (c, limit) =>
        new Promise<Message[]>((resolve) => (land = () => void first?.(c, limit).then(resolve))),
    );
    return () => land();
  }

  it("shows the peer's messages, and still shows them once the send is acknowledged", async () => {
    const h = makeDeps({ lastSeq: 40 });
    const land = holdFirstPage(h);
    // the service holds the peer's two messages of the load as well
    h.pages.syncGetMessages.mockImplementation(async (_c, r) => serverOf(42)(r));
    const { vm } = await open(h);
    const sent = await vm.sendMessage(new MessageText("先说一句"));
    for (const seq of [41, 42]) for (const l of h.listeners.message) l(msg({ seq }));
    land();
    await settle();
    // in the order they came: the send, then the peer's messages
    expect(seqs(vm)).toEqual([...range(11, 40).map((m) => m.messageSeq), 0, 41, 42]);
    // the acknowledged row stays where it was shown; nothing is left out below
    ack(h, sent.clientSeq ?? -1, 43, 1);
    expect([...seqs(vm)].sort((a, b) => a - b)).toEqual(range(11, 43).map((m) => m.messageSeq));
    expect(vm.hasMoreBelow()).toBe(false);
  });

  it("a send acknowledged before the page lands is shown after the page, once", async () => {
    const h = makeDeps({ lastSeq: 40 });
    const land = holdFirstPage(h);
    const { vm } = await open(h);
    // a local program's send through the gateway, into the conversation being opened
    const sent = await h.im.send(new MessageText("网关发的"), channel);
    const copy = msg({ seq: 41, from: SELF, text: "网关发的", clientMsgNo: sent.clientMsgNo });
    h.pages.syncGetMessages.mockImplementation(async (_c, r) =>
      serverOf(40)(r).concat(r.pullMode === 1 && r.startMessageSeq <= 41 ? [copy] : []),
    );
    ack(h, sent.clientSeq ?? -1, 41, 1);
    land();
    await settle();
    expect(seqs(vm)).toEqual(range(11, 41).map((m) => m.messageSeq));
    expect(vm.messages.filter((w) => w.clientMsgNo === sent.clientMsgNo)).toHaveLength(1);
  });

  // no sequenced last message to follow: the send must still sort after the history
  it.each([
    { name: "no conversation in the list", last: undefined },
    { name: "the last message is the user's own refused send", last: "refused" },
  ])("$name: the send follows the history, and older pages go on", async ({ last }) => {
    const h = makeDeps({ lastSeq: 60 });
    const conversation = h.conversation();
    if (!conversation) throw new Error("no conversation");
    if (last === undefined) h.im.list.length = 0;
    else {
      const refused = msg({ from: SELF, text: "被拒的" });
      refused.status = MessageStatus.Fail;
      conversation.lastMessage = refused;
    }
    const land = holdFirstPage(h);
    const { vm } = await open(h);
    const sent = await vm.sendMessage(new MessageText("hi"));
    // the send is the list's only row: it reports its top, with nothing to page from yet
    await vm.pulldownMessages();
    expect(vm.pulldownFinished).toBe(false);
    land();
    await settle();
    expect(seqs(vm)).toEqual([...range(31, 60).map((m) => m.messageSeq), 0]);
    await vm.pulldownMessages();
    expect(seqs(vm)).toEqual([...range(1, 60).map((m) => m.messageSeq), 0]);
    expect(vm.messages.at(-1)?.clientMsgNo).toBe(sent.clientMsgNo);
  });
});

describe("clearing the conversation", () => {
  it.each([
    { name: "refused", reason: 4 },
    { name: "still unconfirmed", reason: undefined },
  ])("the user's own $name send goes too, also on reopening", async ({ reason }) => {
    const h = makeDeps({ lastSeq: 10 });
    const { vm } = await open(h);
    const sent = await vm.sendMessage(new MessageText("hi"));
    if (reason !== undefined) ack(h, sent.clientSeq ?? -1, 0, reason);
    expect(vm.findMessageWithClientMsgNo(sent.clientMsgNo)).toBeDefined();
    for (const clear of h.listeners.clear) clear(channel);
    expect(vm.messages).toEqual([]);
    expect(vm.getSendingMessages()).toEqual([]);
    vm.didUnMount();
    h.pages.syncMessagesFirstLoad.mockResolvedValueOnce([]);
    const again = await open(h);
    expect(again.vm.messages).toEqual([]);
  });

  it("keeps the pending sends of other conversations", async () => {
    const h = makeDeps({ lastSeq: 10 });
    const other = new Channel("c2", 1);
    const elsewhere = new FakeWrap(msg({ from: SELF, text: "there" }));
    h.deps.sendQueue.add(other, elsewhere);
    const { vm } = await open(h);
    await vm.sendMessage(new MessageText("hi"));
    for (const clear of h.listeners.clear) clear(channel);
    expect(h.deps.sendQueue.pending(other, h.now())).toEqual([elsewhere]);
  });
});

describe("deleting beside a run of deleted messages", () => {
  // the service holds 1..40 and deleted 6..40 for the user; the window shows 1..5
  it("the newest shown one, deleted here, does not come back from the next newer page", async () => {
    const h = makeDeps({ lastSeq: 40 });
    withDeleted(h, 40, 6, 40);
    const { vm } = await open(h);
    expect(seqs(vm)).toEqual([1, 2, 3, 4, 5]);
    const newest = vm.findMessageWithMessageSeq(5);
    if (!newest) throw new Error("no newest");
    vm.deleteMessagesFromLocal([newest]);
    expect(vm.hasMoreBelow()).toBe(false);
    const before = asked(h).length;
    await vm.pullupMessages();
    expect(asked(h)).toHaveLength(before);
    expect(seqs(vm)).toEqual([1, 2, 3, 4]);
    for (const l of h.listeners.message) l(msg({ seq: 41 }));
    expect(seqs(vm)).toEqual([1, 2, 3, 4, 41]);
  });

  it("the oldest shown ones, deleted here, do not come back from the next older page", async () => {
    // the service deleted 61..70 for the user; the window shows 71..100
    const h = makeDeps({ lastSeq: 100 });
    withDeleted(h, 100, 61, 70);
    const { vm } = await open(h);
    expect(seqs(vm)).toEqual(range(71, 100).map((m) => m.messageSeq));
    vm.deleteMessagesFromLocal(vm.messages.slice(0, 3));
    await vm.pulldownMessages();
    expect(asked(h)).toEqual(["down 70"]);
    expect(seqs(vm)).toEqual([...range(41, 60), ...range(74, 100)].map((m) => m.messageSeq));
  });

  it("every shown one deleted: the pages go on past them at both ends", async () => {
    const h = makeDeps({ lastSeq: 40 });
    withDeleted(h, 40, 6, 40);
    const { vm } = await open(h);
    vm.deleteMessagesFromLocal(vm.messages.slice());
    expect(seqs(vm)).toEqual([]);
    expect(vm.hasMoreBelow()).toBe(false);
    const before = asked(h).length;
    await vm.pulldownMessages();
    expect(asked(h)).toHaveLength(before);
    expect(seqs(vm)).toEqual([]);
  });
});

describe("deletion", () => {
  it("deleting the newest message makes the previous one the last; later messages append again", async () => {
    const h = makeDeps({ lastSeq: 5 });
    const { vm } = await open(h);
    const newest = vm.findMessageWithMessageSeq(5);
    if (!newest) throw new Error("no newest");
    vm.deleteMessagesFromLocal([newest]);
    expect(vm.lastMessage?.messageSeq).toBe(4);
    expect(h.deps.notifyMessageDeleted).toHaveBeenCalledWith(
      newest.message,
      vm.lastMessage?.message,
    );
    expect(h.deps.store.deleteMessage).toHaveBeenCalledWith("id5", "c5");
    for (const l of h.listeners.message) l(msg({ seq: 6 }));
    expect(seqs(vm).slice(-2)).toEqual([4, 6]);
  });
  it.each([
    ["its id", { id: "id5", seq: 5 }],
    ["its sequence", { id: "", seq: 5 }],
  ])(
    "the conversation's last message from the stored list (no client number) is recognised by %s",
    async (_by, stored) => {
      const h = makeDeps({ lastSeq: 5 });
      const conversation = h.conversation();
      if (!conversation?.lastMessage) throw new Error("no conversation");
      // as the stored conversation list builds it
      conversation.lastMessage.clientMsgNo = "";
      conversation.lastMessage.messageID = stored.id;
      const { vm } = await open(h);
      const newest = vm.findMessageWithMessageSeq(5);
      if (!newest) throw new Error("no newest");
      vm.deleteMessagesFromLocal([newest]);
      expect(vm.lastMessage?.messageSeq).toBe(4);
      expect(vm.hasMoreBelow()).toBe(false);
      for (const l of h.listeners.message) l(msg({ seq: 6 }));
      expect(seqs(vm).slice(-2)).toEqual([4, 6]);
      // paging down asks the server for nothing that would bring the deleted message back
      await vm.pullupMessages();
      expect(h.deps.provider.syncGetMessages).not.toHaveBeenCalled();
      expect(seqs(vm)).not.toContain(5);
    },
  );

  it("a delete the server refuses leaves the messages on the screen and in the store", async () => {
    const h = makeDeps({ lastSeq: 5 });
    const { vm } = await open(h);
    const target = vm.findMessageWithMessageSeq(3);
    if (!target) throw new Error("no message");
    vi.mocked(h.deps.provider.deleteMessages).mockRejectedValueOnce(new Error("refused"));
    await expect(vm.deleteMessages([target])).rejects.toThrow("refused");
    expect(seqs(vm)).toContain(3);
    expect(h.deps.store.deleteMessage).not.toHaveBeenCalled();
    await vm.deleteMessages([target]);
    expect(seqs(vm)).not.toContain(3);
    expect(h.deps.store.deleteMessage).toHaveBeenCalledWith("id3", "c3");
  });
});

describe("locating", () => {
  it("a shown message is centred and flashed; a far jump offers the way back", async () => {
    const h = makeDeps({ lastSeq: 100 });
    const { vm, scrolls } = await open(h);
    vm.browseToMessageSeq = 80;
    await vm.locateMessageBySeq(77);
    expect(vm.jumpBackSeq).toBeUndefined();
    await vm.locateMessageBySeq(74);
    expect(vm.jumpBackSeq).toBe(80);
    expect(scrolls.at(-1)).toEqual(["c74", "center"]);
    expect(vm.findMessageWithMessageSeq(74)?.locateRemind).toBe(true);
  });

  it("a message outside the window is fetched around it, then the jump goes back", async () => {
    const h = makeDeps({ lastSeq: 100 });
    const { vm, scrolls } = await open(h);
    vm.browseToMessageSeq = 100;
    await vm.locateMessageBySeq(20);
    await settle();
    expect(h.pages.syncGetMessages).toHaveBeenLastCalledWith(channel, {
      startMessageSeq: 15,
      limit: 30,
      pullMode: 1,
    });
    expect(vm.findMessageWithMessageSeq(20)?.locateRemind).toBe(true);
    expect(scrolls.at(-1)).toEqual(["c20", "center"]);
    expect(vm.jumpBackSeq).toBe(100);
    await vm.jumpBack();
    expect(scrolls.at(-1)).toEqual(["c100", "center"]);
    expect(vm.jumpBackSeq).toBeUndefined();
  });
});

describe("a jump racing other pages", () => {
  /** A page answer the test lets through when it chooses. */
  function holdNextPage(h: Harness, lastSeq: number) {
    let release = () => {};
    const held = new Promise<void>((resolve) => {
      release = resolve;
    });
    h.pages.syncGetMessages.mockImplementationOnce(async (_c, request) => {
      await held;
      return serverOf(lastSeq)(request);
    });
    return release;
  }

  it("a long window is not trimmed away from the page by the range reported before the scroll", async () => {
    const h = makeDeps({ lastSeq: 2000 });
    const { vm, scrolls } = await open(h);
    vm.refreshMessages(range(900, 2000).map((m) => new FakeWrap(m)));
    h.advance(1000);
    // the list renders the page while still at the bottom and reports that range first
    vm.listen((afterRender) => {
      if (afterRender) vm.trimToVisibleWindow(vm.messages.length - 10, vm.messages.length - 1);
      afterRender?.();
    });
    await vm.locateMessageBySeq(20);
    await settle();
    expect(scrolls.at(-1)).toEqual(["c20", "center"]);
    expect(vm.findMessageWithMessageSeq(20)?.locateRemind).toBe(true);
    // once scrolled, trims go on
    h.advance(1000);
    vm.trimToVisibleWindow(0, 10);
    expect(vm.messages.length).toBeLessThan(1000);
  });

  it("of two jumps the later wins, also when the earlier page lands last", async () => {
    const h = makeDeps({ lastSeq: 100 });
    const { vm, scrolls } = await open(h);
    const release = holdNextPage(h, 100);
    const earlier = vm.locateMessageBySeq(10);
    await vm.locateMessageBySeq(40);
    await settle();
    release();
    await earlier;
    await settle();
    expect(scrolls.at(-1)).toEqual(["c40", "center"]);
    expect(vm.findMessageWithMessageSeq(10)).toBeUndefined();
  });

  it("a newer page asked before a jump further down lands in order", async () => {
    const h = makeDeps({ lastSeq: 200, unread: 180 });
    const { vm, scrolls } = await open(h);
    expect(seqs(vm)).toEqual(range(16, 74).map((m) => m.messageSeq));
    const release = holdNextPage(h, 200);
    const newer = vm.pullupMessages();
    await vm.locateMessageBySeq(150);
    await settle();
    release();
    await newer;
    await settle();
    const shown = seqs(vm);
    expect(shown).toEqual([...shown].sort((a, b) => a - b));
    expect(new Set(shown).size).toBe(shown.length);
    expect(scrolls.at(-1)).toEqual(["c150", "center"]);
  });
});

describe("wraps", () => {
  it("the data layer's MessageWrap serves as the view-model's wrap", () => {
    const wrap: ChatWrap = new MessageWrap(msg({ seq: 3 }));
    expect(wrap.order).toBe(30_000);
  });
});

describe("closing", () => {
  it("reports the unread count when it changed and removes every listener", async () => {
    const h = makeDeps({ lastSeq: 100, unread: 5 });
    const { vm } = await open(h);
    vm.didUnMount();
    vm.markUnread();
    expect(h.deps.provider.markConversationUnread).toHaveBeenCalledWith(channel, 0);
    for (const list of Object.values(h.listeners)) expect(list).toHaveLength(0);
  });
});
