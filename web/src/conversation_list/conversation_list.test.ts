import { describe, expect, it } from "vitest";
import { ConversationAction } from "../im/managers/conversation";
import { Reminder } from "../im/managers/reminder";
import { Channel } from "../im/model/channel";
import type { Message } from "../im/model/message";
import { ok, fail } from "../lib/result";
import { ChatVM } from "./chat_vm";
import { lastContent, secondLine } from "./digest";
import { menuItems } from "./menu_items";
import { menuPosition } from "./menu_position";
import type { RowActions } from "./row_actions";
import { sortConversations, sortKey } from "./sort";
import type { ConversationWrap } from "../data/conversation_wrap";
import { visibleRange } from "./visible_range";
import {
  conversation,
  FakeChatPort,
  textMessage,
  type ConversationSpec,
} from "./testing/fake_chat_port";

const person = (id: string) => new Channel(id, 1);
const group = (id: string) => new Channel(id, 2);

function wraps(port: FakeChatPort, specs: ConversationSpec[]) {
  return specs.map((s) => port.wrap(conversation(port, s)));
}

function at<T>(list: T[], i: number): T {
  return must(list[i]);
}

function must<T>(value: T | undefined): T {
  if (value === undefined) throw new Error("missing");
  return value;
}

const ids = (list: { channel: Channel }[]) => list.map((w) => w.channel.channelID);

describe("sorting", () => {
  it.each([
    {
      name: "newest first",
      specs: [
        { id: "a", timestamp: 10 },
        { id: "b", timestamp: 30 },
        { id: "c", timestamp: 20 },
      ],
      pinned: [],
      order: ["b", "c", "a"],
    },
    {
      name: "a pinned old conversation above every unpinned one",
      specs: [
        { id: "a", timestamp: 1 },
        { id: "b", timestamp: 900 },
        { id: "c", timestamp: 800 },
      ],
      pinned: ["a"],
      order: ["a", "b", "c"],
    },
    {
      name: "two pinned by time between themselves",
      specs: [
        { id: "a", timestamp: 1 },
        { id: "b", timestamp: 900 },
        { id: "c", timestamp: 2 },
      ],
      pinned: ["a", "c"],
      order: ["c", "a", "b"],
    },
    {
      name: "pinned by extra.top when the information is unknown",
      specs: [
        { id: "a", timestamp: 1, extraTop: 1 },
        { id: "b", timestamp: 900 },
      ],
      pinned: [],
      order: ["a", "b"],
    },
    {
      name: "equal keys keep their previous order",
      specs: [
        { id: "x", timestamp: 5 },
        { id: "y", timestamp: 5 },
        { id: "z", timestamp: 5 },
      ],
      pinned: [],
      order: ["x", "y", "z"],
    },
  ])("$name", ({ specs, pinned, order }) => {
    const port = new FakeChatPort();
    for (const id of pinned) port.info(person(id), { top: true });
    expect(ids(sortConversations(wraps(port, specs)))).toEqual(order);
  });

  it("orders lists of every shape as one sort of their keys does", () => {
    // the whole list sorted by its keys read once, ties in their previous order
    const byKeys = (list: ConversationWrap[]) => {
      const keys = list.map(sortKey);
      const order = list.map((_, i) => i);
      order.sort((a, b) => must(keys[b]) - must(keys[a]) || a - b);
      return order.map((i) => must(list[i]));
    };
    let state = 11;
    const next = (n: number) => {
      state = (state * 1_103_515_245 + 12_345) % 2 ** 31;
      return state % n;
    };
    for (let round = 0; round < 400; round++) {
      const port = new FakeChatPort();
      const count = 1 + next(60);
      const specs = Array.from({ length: count }, (_, i) => ({
        id: `c${i}`,
        timestamp: round % 5 === 0 ? next(4) : count - i,
      }));
      // sorted lists with a few rows moved, lists in no order, ties, pins and broken times
      if (round % 5 !== 0)
        for (let k = next(4); k > 0; k--) must(specs[next(count)]).timestamp = next(2 * count);
      if (round % 7 === 0) must(specs[next(count)]).timestamp = NaN;
      for (let k = next(3); k > 0; k--) port.info(person(`c${next(count)}`), { top: true });
      const list = wraps(port, specs);
      const expected = ids(byKeys(list));
      expect(ids(sortConversations(list))).toEqual(expected);
    }
  });

  it("an empty or missing list gives an empty list", () => {
    expect(sortConversations(undefined)).toEqual([]);
    expect(sortConversations([])).toEqual([]);
  });
});

describe("the second line of a row", () => {
  const port = new FakeChatPort();
  port.info(person("bob"), { title: "鲍勃" });

  function row(
    spec: ConversationSpec,
    extra: (c: ReturnType<typeof conversation>) => void = () => {},
  ) {
    const c = conversation(port, spec);
    extra(c);
    return port.wrap(c);
  }

  it.each([
    {
      name: "draft without a last message: the label and an empty digest",
      wrap: () => row({ id: "p1", draft: "没发" }),
      typing: undefined,
      line: { kind: "digest", draft: true, reminders: [], digest: "" },
    },
    {
      name: "draft with a last message: the label then the draft",
      wrap: () => row({ id: "p1", draft: "没发", text: "你好" }),
      typing: undefined,
      line: { kind: "digest", draft: true, reminders: [], digest: "没发" },
    },
    {
      name: "person channel: the digest alone",
      wrap: () => row({ id: "bob", text: "在吗", from: "bob" }),
      typing: undefined,
      line: { kind: "digest", draft: false, reminders: [], digest: "在吗" },
    },
    {
      name: "group with a known sender: name and colon",
      wrap: () => row({ id: "g1", type: 2, text: "开会", from: "bob" }),
      typing: undefined,
      line: { kind: "digest", draft: false, reminders: [], digest: "鲍勃: 开会" },
    },
    {
      name: "group with an unknown sender: the digest alone",
      wrap: () => row({ id: "g1", type: 2, text: "开会", from: "carol" }),
      typing: undefined,
      line: { kind: "digest", draft: false, reminders: [], digest: "开会" },
    },
    {
      name: "reminders not done, in red before the digest",
      wrap: () =>
        row({ id: "g1", type: 2, text: "看这里", from: "bob" }, (c) => {
          const a = Object.assign(new Reminder(), {
            reminderID: 1,
            reminderType: 1,
            text: "[有人@我]",
          });
          const b = Object.assign(new Reminder(), {
            reminderID: 2,
            reminderType: 2,
            text: "[入群申请]",
            done: true,
          });
          c.reminders = [a, b];
        }),
      typing: undefined,
      line: { kind: "digest", draft: false, reminders: ["[有人@我]"], digest: "鲍勃: 看这里" },
    },
    {
      name: "a text with a prohibited word: masked, the sender's name and a draft as they are",
      wrap: () => row({ id: "g1", type: 2, text: "坏词在此", from: "bob" }),
      typing: undefined,
      line: { kind: "digest", draft: false, reminders: [], digest: "鲍勃: **在此" },
    },
    {
      name: "a draft is shown as written",
      wrap: () => row({ id: "p1", draft: "坏词草稿", text: "你好" }),
      typing: undefined,
      line: { kind: "digest", draft: true, reminders: [], digest: "坏词草稿" },
    },
    {
      name: "typing in a group: the typer's name, nothing else",
      wrap: () => row({ id: "g1", type: 2, text: "开会", draft: "草" }),
      typing: { fromName: "鲍勃" },
      line: { kind: "typing", name: "鲍勃" },
    },
    {
      name: "typing in a person channel: no name",
      wrap: () => row({ id: "bob", text: "在吗" }),
      typing: { fromName: "鲍勃" },
      line: { kind: "typing", name: undefined },
    },
  ])("$name", ({ wrap, typing, line }) => {
    expect(secondLine(wrap(), typing, port)).toEqual(line);
  });

  it.each([
    {
      name: "deleted",
      edit: (m: ReturnType<typeof textMessage>) => (m.isDeleted = true),
      digest: "",
    },
    {
      name: "revoked by its sender",
      edit: (m: ReturnType<typeof textMessage>) => {
        m.remoteExtra.revoke = true;
        m.remoteExtra.revoker = "bob";
      },
      digest: "鲍勃撤回了一条消息",
    },
    {
      name: "burn after reading",
      edit: (m: ReturnType<typeof textMessage>) => (m.content.contentObj = { flame: 1 }),
      digest: "[此消息为阅后即焚消息，请在手机端查看]",
    },
  ])("a last message that is $name", ({ edit, digest }) => {
    const c = conversation(port, { id: "g2", type: 2, text: "原文", from: "bob" });
    edit(c.lastMessage as ReturnType<typeof textMessage>);
    expect(lastContent(port.wrap(c), port)).toBe(digest);
  });

  it("asks for an unknown sender's information", () => {
    const local = new FakeChatPort();
    lastContent(
      local.wrap(conversation(local, { id: "g1", type: 2, text: "x", from: "dave" })),
      local,
    );
    expect(local.requested).toEqual(["dave-1"]);
  });
});

async function mounted(
  port: FakeChatPort,
  specs: ConversationSpec[],
  scroll?: ConstructorParameters<typeof ChatVM>[1],
) {
  const list = specs.map((s) => conversation(port, s));
  port.synced = ok(list);
  const vm = new ChatVM(port, scroll);
  let renders = 0;
  vm.listen(() => renders++);
  vm.didMount();
  await new Promise((r) => setTimeout(r, 0));
  return { vm, list, renders: () => renders };
}

describe("ChatVM", () => {
  it("loads the list without live rooms, masks text digests, sorts and refreshes the menus", async () => {
    const port = new FakeChatPort();
    const { vm } = await mounted(port, [
      { id: "a", timestamp: 1, text: "有坏词" },
      { id: "room", type: 9, timestamp: 99 },
      { id: "b", timestamp: 2 },
    ]);
    expect(ids(vm.conversations)).toEqual(["b", "a"]);
    const masked = vm.conversations[1];
    if (!masked) throw new Error("no row");
    expect(lastContent(masked, port)).toBe("有**");
    // the mask is the row's: the conversation's last message keeps the text as written
    expect(masked.lastMessage?.content.conversationDigest).toBe("有坏词");
    expect(port.calls).toContain("refreshMenus");
  });

  it("reloads every time the link becomes connected; a failed sync keeps the list", async () => {
    const port = new FakeChatPort();
    port.connected = false;
    const { vm } = await mounted(port, [{ id: "a" }]);
    expect(vm.conversations).toEqual([]);
    port.becomeConnected();
    await new Promise((r) => setTimeout(r, 0));
    expect(ids(vm.conversations)).toEqual(["a"]);
    port.synced = fail("offline");
    port.becomeConnected();
    await new Promise((r) => setTimeout(r, 0));
    expect(ids(vm.conversations)).toEqual(["a"]);
  });

  it("conversation events: add puts first, live rooms and unknown updates add nothing, update re-sorts one wrap, remove drops", async () => {
    const port = new FakeChatPort();
    const { vm, list } = await mounted(port, [
      { id: "a", timestamp: 30 },
      { id: "b", timestamp: 20 },
      { id: "c", timestamp: 10 },
    ]);
    const before = [...vm.conversations];

    port.notifyConversation(
      conversation(port, { id: "room", type: 9, timestamp: 100 }),
      ConversationAction.add,
    );
    port.notifyConversation(
      conversation(port, { id: "ghost", timestamp: 100 }),
      ConversationAction.update,
    );
    expect(ids(vm.conversations)).toEqual(["a", "b", "c"]);

    const c = at(list, 2);
    c.timestamp = 50;
    c.lastMessage = textMessage(c.channel, "坏词来了");
    port.notifyConversation(c, ConversationAction.update);
    expect(ids(vm.conversations)).toEqual(["c", "a", "b"]);
    expect(vm.conversations[1]).toBe(before[0]);
    expect(vm.conversations[2]).toBe(before[1]);
    expect(vm.conversations[0]).not.toBe(before[2]);
    const updated = vm.conversations[0];
    if (!updated) throw new Error("no row");
    expect(lastContent(updated, port)).toBe("**来了");
    expect(updated.lastMessage?.content.conversationDigest).toBe("坏词来了");

    port.notifyConversation(
      conversation(port, { id: "new", timestamp: 1 }),
      ConversationAction.add,
    );
    expect(ids(vm.conversations)[0]).toBe("new");

    port.notifyConversation(at(list, 0), ConversationAction.remove);
    expect(ids(vm.conversations)).toEqual(["new", "c", "b"]);
  });

  it("many events in one task give one re-render", async () => {
    const port = new FakeChatPort();
    const { list, renders } = await mounted(port, [{ id: "a" }, { id: "b" }]);
    const start = renders();
    for (let i = 0; i < 100; i++) {
      const c = at(list, i % 2);
      c.timestamp = 100 + i;
      port.notifyConversation(c, ConversationAction.update);
    }
    await Promise.resolve();
    expect(renders() - start).toBe(1);
  });

  it("keeps the scroll offset over the re-render of a burst, reading it once per task", async () => {
    const port = new FakeChatPort();
    const scroll = { offset: 120, reads: 0, writes: [] as number[] };
    const keeper = {
      read: () => (scroll.reads++, scroll.offset),
      write: (offset: number) => scroll.writes.push(offset),
    };
    const { vm, list } = await mounted(port, [{ id: "a" }, { id: "b" }], keeper);
    const afterRenders: (() => void)[] = [];
    vm.listen((after) => after && afterRenders.push(after));
    for (const [task, offset] of [120, 300].entries()) {
      scroll.offset = offset;
      for (let i = 0; i < 50; i++) {
        const c = at(list, i % 2);
        c.timestamp = 1000 * task + i;
        port.notifyConversation(c, ConversationAction.update);
      }
      await Promise.resolve();
      afterRenders.splice(0).forEach((after) => after());
      scroll.offset = 0; // the re-render moved the list
    }
    expect(scroll.reads).toBe(2);
    expect(scroll.writes).toEqual([120, 300]);
  });

  it("a pin from the channel information moves the row up", async () => {
    const port = new FakeChatPort();
    const { vm } = await mounted(port, [
      { id: "a", timestamp: 30 },
      { id: "b", timestamp: 20 },
    ]);
    port.notifyChannelInfo(port.info(person("b"), { top: true }));
    expect(ids(vm.conversations)).toEqual(["b", "a"]);
    expect(vm.conversations[0]?.extra.top).toBe(1);
    port.notifyChannelInfo(port.info(person("b"), { top: false }));
    expect(ids(vm.conversations)).toEqual(["a", "b"]);
  });

  it("clearing: the offset first, then the row, the open screen and the stored messages", async () => {
    const port = new FakeChatPort();
    const { vm } = await mounted(port, [{ id: "g", type: 2, text: "旧", seq: 41, unread: 3 }]);
    await vm.clearMessages(group("g"));
    expect(port.calls.filter((c) => c !== "refreshMenus")).toEqual([
      "offset g-2 41",
      "clearChannelMessages g-2",
      "deleteStored g-2",
    ]);
    expect(vm.conversations[0]?.lastMessage).toBeUndefined();
    expect(vm.conversations[0]?.unread).toBe(0);
  });

  it("clearing empties the row as it stands once the clearing point is set", async () => {
    // While the clearing point is on its way, the conversation is updated (a new wrap drawn)
    // and then reloaded (a new conversation object): the row shown afterwards is emptied.
    const port = new FakeChatPort();
    const { vm } = await mounted(port, [{ id: "g", type: 2, text: "旧", seq: 41, unread: 3 }]);
    let setPoint: () => void = () => {};
    port.clearOffset = (conversation) => {
      port.calls.push(`offset ${conversation.channel.getChannelKey()}`);
      return new Promise<void>((resolve) => (setPoint = resolve));
    };
    const clearing = vm.clearMessages(group("g"));
    port.notifyConversation(must(vm.conversations[0]).conversation, ConversationAction.update);
    const updated = must(vm.conversations[0]);
    port.synced = ok([conversation(port, { id: "g", type: 2, text: "旧", seq: 41, unread: 3 })]);
    await vm.reloadRequestConversationList();
    const reloaded = must(vm.conversations[0]);
    expect(reloaded.conversation).not.toBe(updated.conversation);
    setPoint();
    await clearing;
    const shown = must(vm.conversations[0]);
    expect(shown).not.toBe(reloaded);
    expect(shown.lastMessage).toBeUndefined();
    expect(shown.unread).toBe(0);
  });

  it("a refused clear changes nothing", async () => {
    const port = new FakeChatPort();
    port.failOffset = true;
    const { vm } = await mounted(port, [{ id: "g", type: 2, text: "旧", seq: 41, unread: 3 }]);
    await vm.clearMessages(group("g"));
    expect(port.calls.filter((c) => c !== "refreshMenus")).toEqual(["offset g-2 41"]);
    expect(vm.conversations[0]?.lastMessage?.messageSeq).toBe(41);
    expect(vm.conversations[0]?.unread).toBe(3);
  });

  it("a deleted last message is replaced by the one now shown last", async () => {
    const port = new FakeChatPort();
    const { vm, list } = await mounted(port, [{ id: "a", text: "最后" }]);
    const replacement = textMessage(person("a"), "之前");
    port.notifyMessageDeleted(textMessage(person("a"), "别的"), replacement);
    expect(vm.conversations[0]?.lastMessage?.content.conversationDigest).toBe("最后");
    port.notifyMessageDeleted(must(at(list, 0).lastMessage), replacement);
    expect(vm.conversations[0]?.lastMessage).toBe(replacement);
  });

  it("a deleted last message read from the stored list (no client number) is told by its id or sequence", async () => {
    const stored = (fields: { id?: string; seq?: number }) => {
      const m = textMessage(person("a"), "最后", "", fields.seq ?? 0);
      m.clientMsgNo = "";
      m.messageID = fields.id ?? "";
      return m;
    };
    const deleted = (fields: { id?: string; seq?: number; no: string }) => {
      const m = textMessage(person("a"), "最后", "", fields.seq ?? 0);
      m.clientMsgNo = fields.no;
      m.messageID = fields.id ?? "";
      return m;
    };
    const cases: [string, Message, Message, boolean][] = [
      ["the same id", stored({ id: "9", seq: 5 }), deleted({ id: "9", seq: 5, no: "c9" }), true],
      ["the same sequence, no id", stored({ seq: 5 }), deleted({ seq: 5, no: "c9" }), true],
      [
        "another id and sequence",
        stored({ id: "9", seq: 5 }),
        deleted({ id: "8", seq: 4, no: "c8" }),
        false,
      ],
      ["neither id nor sequence", stored({}), deleted({ no: "c7" }), false],
    ];
    for (const [name, last, gone, replaced] of cases) {
      const port = new FakeChatPort();
      const { vm, list } = await mounted(port, [{ id: "a", text: "x" }]);
      at(list, 0).lastMessage = last;
      const replacement = textMessage(person("a"), "之前");
      port.notifyMessageDeleted(gone, replacement);
      expect([name, vm.conversations[0]?.lastMessage === replacement]).toEqual([name, replaced]);
    }
  });

  it("stops listening when unmounted", async () => {
    const port = new FakeChatPort();
    const { vm } = await mounted(port, [{ id: "a" }]);
    vm.didUnMount();
    port.notifyConversation(conversation(port, { id: "b" }), ConversationAction.add);
    expect(ids(vm.conversations)).toEqual(["a"]);
  });
});

describe("the row menu", () => {
  const actions: RowActions & { log: string[] } = {
    log: [],
    toggleTop: async () => void actions.log.push("top"),
    toggleMute: async () => void actions.log.push("mute"),
    close: async () => void actions.log.push("close"),
  };

  it("names the items from the row's state; close and clear starts both", () => {
    const port = new FakeChatPort();
    port.info(person("a"), { top: true, mute: true });
    const wrap = port.wrap(conversation(port, { id: "a" }));
    const cleared: string[] = [];
    const items = menuItems(wrap, actions, (c) => cleared.push(c.channelID));
    expect(items.map((i) => (i === "separator" ? "-" : i.title))).toEqual([
      "取消置顶",
      "关闭免打扰",
      "关闭聊天窗口",
      "-",
      "清空聊天记录",
      "关闭窗口并清空聊天记录",
    ]);
    const last = items[5];
    if (last !== "separator") last?.run();
    expect(actions.log).toEqual(["close"]);
    expect(cleared).toEqual(["a"]);
    const plain = menuItems(port.wrap(conversation(port, { id: "b" })), actions, () => {});
    expect(plain.slice(0, 2).map((i) => (i === "separator" ? "-" : i.title))).toEqual([
      "置顶",
      "开启免打扰",
    ]);
  });

  it.each([
    { click: { x: 100, y: 100 }, box: { left: 100, top: 100 } },
    { click: { x: 100, y: 700 }, box: { left: 100, top: 500 } },
    { click: { x: 900, y: 100 }, box: { left: 1000 - 160 - 4, top: 100 } },
  ])("opens at $click inside the window", ({ click, box }) => {
    expect(menuPosition(click, { width: 160, height: 200 }, { width: 1000, height: 800 })).toEqual(
      box,
    );
  });
});

describe("the rows drawn", () => {
  it.each([
    { count: 2000, top: 0, height: 680, range: { first: 0, last: 18 } },
    { count: 2000, top: 68 * 100, height: 680, range: { first: 92, last: 118 } },
    { count: 2000, top: 68 * 1995, height: 680, range: { first: 1987, last: 2000 } },
    { count: 3, top: 0, height: 680, range: { first: 0, last: 3 } },
    { count: 0, top: 0, height: 680, range: { first: 0, last: 0 } },
  ])("$count rows scrolled to $top", ({ count, top, height, range }) => {
    expect(visibleRange(count, top, height)).toEqual(range);
  });
});
