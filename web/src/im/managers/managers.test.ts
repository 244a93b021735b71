import { afterEach, describe, expect, it, vi } from "vitest";
import { silentLogger } from "../../lib/log";
import { Provider } from "../config";
import { REDAD } from "../client";
import { ReceiptManager } from "../chat/receipt_manager";
import { lookupMeta, UnknownActionError } from "../game/game_actions";
import { Channel } from "../model/channel";
import { MessageText } from "../model/contents/basic";
import { Message } from "../model/message";
import { ChannelInfo, Subscriber } from "./channel_info";
import { ChannelManager } from "./channel_manager";
import { Conversation, ConversationAction } from "./conversation";
import { ConversationManager } from "./conversation_manager";
import { Reminder, simpleRemindersOf } from "./reminder";
import { eventually } from "../../lib/testing/eventually";

afterEach(() => {
  vi.useRealTimers();
});

function received(channel: Channel, fromUID: string, reddot = true, seq = 1): Message {
  const m = new Message();
  m.channel = channel;
  m.fromUID = fromUID;
  m.header.reddot = reddot;
  m.messageSeq = seq;
  m.timestamp = 100 + seq;
  m.content = new MessageText("x");
  return m;
}

function conversations() {
  const manager = new ConversationManager(
    new Provider(),
    { loginUID: () => "me", channelInfo: () => undefined },
    silentLogger,
  );
  const events: [string, number][] = [];
  manager.addConversationListener((c, action) => events.push([c.channel.channelID, action]));
  return { manager, events };
}

describe("conversation list", () => {
  it("counts unread only for others' reddot messages outside the open conversation", () => {
    const { manager, events } = conversations();
    const a = new Channel("a", 1);
    const b = new Channel("b", 1);
    manager.onMessage(received(a, "a"));
    manager.onMessage(received(b, "b"));
    manager.openConversation = manager.findConversation(b);
    manager.onMessage(received(b, "b", true, 2));
    manager.onMessage(received(a, "me", true, 3));
    manager.onMessage(received(a, "a", false, 4));
    expect(manager.findConversation(a)?.unread).toBe(1);
    expect(manager.findConversation(b)?.unread).toBe(1);
    expect(manager.conversations.map((c) => c.channel.channelID)).toEqual(["b", "a"]);
    expect(manager.findConversation(a)?.lastMessage?.messageSeq).toBe(4);
    expect(events.slice(0, 2)).toEqual([
      ["a", ConversationAction.add],
      ["b", ConversationAction.add],
    ]);
    expect(manager.getAllUnreadCount()).toBe(2);
    manager.addNoUpdateContentType(1);
    manager.onMessage(received(a, "a", true, 5));
    expect(manager.findConversation(a)?.unread).toBe(1);
  });

  it.each([
    // arrivals as [seq, timestamp] (seq 0: none yet, as a send of the user's own); then the
    // conversation's last message, its time and its unread count
    [
      "in order",
      [
        [5, 105],
        [6, 106],
      ],
      6,
      106,
      2,
    ],
    [
      "a late RECV after a newer one",
      [
        [6, 106],
        [5, 105],
      ],
      6,
      106,
      2,
    ],
    [
      "a late RECV of the same second",
      [
        [6, 106],
        [5, 106],
      ],
      6,
      106,
      2,
    ],
    [
      "the same RECV twice",
      [
        [6, 106],
        [6, 106],
      ],
      6,
      106,
      1,
    ],
    [
      "an older RECV again",
      [
        [5, 105],
        [6, 106],
        [5, 105],
      ],
      6,
      106,
      2,
    ],
    [
      "without sequence numbers, by time",
      [
        [0, 107],
        [0, 103],
      ],
      0,
      107,
      2,
    ],
    // a send has this device's time, a received message the service's
    [
      "a send after a received message, the device's clock 20 s behind",
      [
        [6, 200],
        [0, 180],
      ],
      0,
      180,
      2,
    ],
    [
      "a received message after a send, the device's clock 20 s ahead",
      [
        [0, 220],
        [7, 201],
      ],
      7,
      201,
      2,
    ],
  ] as const)("%s: last message, time and unread", (_name, arrivals, lastSeq, time, unread) => {
    const { manager } = conversations();
    const a = new Channel("a", 1);
    manager.onMessage(received(new Channel("b", 1), "b", true, 1));
    arrivals.forEach(([seq, timestamp], i) => {
      const m = received(a, "a", true, seq);
      m.messageID = seq > 0 ? `id${seq}` : `local${i}`;
      m.timestamp = timestamp;
      manager.onMessage(m);
    });
    const c = manager.findConversation(a);
    expect([c?.lastMessage?.messageSeq, c?.timestamp, c?.unread]).toEqual([lastSeq, time, unread]);
  });

  it("a RECV counted once stays counted once after it was read", () => {
    const { manager } = conversations();
    const a = new Channel("a", 1);
    const m = received(a, "a", true, 3);
    m.messageID = "id3";
    manager.onMessage(m);
    const c = manager.findConversation(a) as Conversation;
    c.unread = 0;
    manager.onMessage(m);
    expect(c.unread).toBe(0);
  });

  it("logicUnread counts from browseTo when it is known", () => {
    const c = new Conversation();
    c.unread = 40;
    c.lastMessage = received(new Channel("a", 1), "a", true, 100);
    expect(c.logicUnread).toBe(40);
    c.remoteExtra.browseTo = 95;
    expect(c.logicUnread).toBe(5);
    c.remoteExtra.browseTo = 101;
    expect(c.logicUnread).toBe(40);
  });

  it("sync replaces the list and raises the extra version; a missing callback fails", async () => {
    const { manager } = conversations();
    expect((await manager.sync()).ok).toBe(false);
    const provider = (manager as unknown as { provider: Provider }).provider;
    const c = new Conversation();
    c.channel = new Channel("z", 2);
    c.remoteExtra.version = 9;
    provider.syncConversationsCallback = async () => [c];
    let reminderSync = 0;
    manager.afterSync = () => reminderSync++;
    expect((await manager.sync()).ok).toBe(true);
    expect(manager.findConversation(new Channel("z", 2))).toBe(c);
    expect([manager.extraVersion, reminderSync]).toEqual([9, 1]);
  });
});

describe("an answer for the list that was on its way while messages came", () => {
  const a = new Channel("a", 1);
  const b = new Channel("b", 1);

  function answered(channel: Channel, seq: number, unread: number): Conversation {
    const c = Object.assign(new Conversation(), { channel, unread, timestamp: 100 + seq });
    if (seq > 0) c.lastMessage = received(channel, channel.channelID, true, seq);
    return c;
  }

  function own(channel: Channel): Message {
    const m = received(channel, "me", true, 0);
    m.clientMsgNo = "c1";
    m.timestamp = 50;
    return m;
  }

  // While the request is out: a's message 6 (counted), b's first message (b created), unless
  // the case sends something else. Then the answer; then per conversation [last seq, unread].
  it.each([
    [
      "the answer knows none of them",
      "sync",
      undefined,
      [answered(a, 5, 1)],
      { a: [6, 2], b: [1, 1] },
    ],
    [
      "the answer knows none of them",
      "merge",
      undefined,
      [answered(a, 5, 1)],
      { a: [6, 2], b: [1, 1] },
    ],
    [
      "the answer knows both",
      "sync",
      undefined,
      [answered(a, 6, 2), answered(b, 1, 1)],
      { a: [6, 2], b: [1, 1] },
    ],
    [
      "the answer knows both",
      "merge",
      undefined,
      [answered(a, 6, 2), answered(b, 1, 1)],
      { a: [6, 2], b: [1, 1] },
    ],
    [
      "the answer is newer still",
      "merge",
      undefined,
      [answered(a, 8, 4), answered(b, 2, 2)],
      { a: [8, 4], b: [2, 2] },
    ],
    ["a send of the user's own meanwhile", "sync", own(a), [answered(a, 5, 1)], { a: [0, 1] }],
    ["a send of the user's own meanwhile", "merge", own(a), [answered(a, 5, 1)], { a: [0, 1] }],
  ] as const)("%s (%s)", async (_name, how, meanwhile, answer, expected) => {
    const { manager } = conversations();
    const provider = (manager as unknown as { provider: Provider }).provider;
    provider.syncConversationsCallback = async () => [answered(a, 5, 1)];
    await manager.sync();
    let respond: (list: Conversation[]) => void = () => {};
    const asked = new Promise<Conversation[]>((resolve) => (respond = resolve));
    provider.syncConversationsCallback = () => asked;
    const done = how === "sync" ? manager.sync() : manager.merge(() => asked);
    if (meanwhile) {
      manager.onMessage(meanwhile);
    } else {
      manager.onMessage(received(a, "a", true, 6));
      manager.onMessage(received(b, "b", true, 1));
    }
    respond(answer.map((c) => Object.assign(new Conversation(), c)));
    expect((await done).ok).toBe(true);
    const shown = Object.fromEntries(
      manager.conversations.map((c) => [
        c.channel.channelID,
        [c.lastMessage?.messageSeq, c.unread],
      ]),
    );
    expect(shown).toEqual(expected);
  });

  it("a sync gives the list it made, the conversations it kept first", async () => {
    const { manager } = conversations();
    const provider = (manager as unknown as { provider: Provider }).provider;
    let respond: (list: Conversation[]) => void = () => {};
    provider.syncConversationsCallback = () => new Promise((resolve) => (respond = resolve));
    const done = manager.sync();
    manager.onMessage(received(b, "b", true, 1));
    respond([answered(a, 5, 1)]);
    const list = await done;
    expect(list.ok && list.value.map((c) => c.channel.channelID)).toEqual(["b", "a"]);
    expect(manager.findConversation(b)?.unread).toBe(1);
  });
});

describe("reminders", () => {
  it("every conversation sync gives the new conversations the reminders known of their channel", async () => {
    const g = new Channel("g", 2);
    const mention = Object.assign(new Reminder(), {
      reminderID: 1,
      reminderType: 1,
      channel: g,
      text: "[有人@我]",
      version: 4,
    });
    const asked: number[] = [];
    const im = new REDAD((config) => {
      config.logger = silentLogger;
      config.provider.syncConversationsCallback = async () =>
        [g, new Channel("u", 1)].map((channel) => Object.assign(new Conversation(), { channel }));
      // the reminder sync asks for reminders newer than those known: after the first, none
      config.provider.syncRemindersCallback = async (version) => {
        asked.push(version);
        return version < mention.version ? [mention] : [];
      };
    });
    try {
      const texts = () =>
        im.conversationManager.conversations.map((c) => c.simpleReminders.map((r) => r.text));
      for (let sync = 0; sync < 3; sync++) {
        await im.conversationManager.sync();
        await eventually(() => expect(asked).toHaveLength(sync + 1));
        await Promise.resolve();
        expect(texts()).toEqual([["[有人@我]"], []]);
      }
      expect(asked).toEqual([0, 4, 4]);
    } finally {
      im.destroy();
    }
  });

  it("keep one not-done reminder per type, the later one winning", () => {
    const r = (id: number, type: number, done = false) =>
      Object.assign(new Reminder(), { reminderID: id, reminderType: type, done });
    expect(simpleRemindersOf([r(1, 1), r(2, 1), r(3, 2)]).map((x) => x.reminderID)).toEqual([2, 3]);
    expect(simpleRemindersOf([r(1, 1), r(2, 1, true)]).map((x) => x.reminderID)).toEqual([1]);
  });
});

describe("channel manager", () => {
  function channels() {
    const provider = new Provider();
    return {
      provider,
      manager: new ChannelManager(
        provider,
        () => "me",
        () => {},
        silentLogger,
      ),
    };
  }

  it("drops a second fetch while the first is under way; a failure clears the mark", async () => {
    const { provider, manager } = channels();
    let calls = 0;
    let release: (info: ChannelInfo) => void = () => {};
    provider.channelInfoCallback = () => {
      calls++;
      return new Promise((resolve) => (release = resolve));
    };
    const c = new Channel("u1", 1);
    const first = manager.fetchChannelInfo(c);
    expect(await manager.fetchChannelInfo(c)).toEqual({ ok: true, value: "skipped" });
    const info = Object.assign(new ChannelInfo(), { channel: c, title: "U1" });
    release(info);
    expect(await first).toEqual({ ok: true, value: "done" });
    expect(manager.getChannelInfo(c)?.title).toBe("U1");
    provider.channelInfoCallback = async () => {
      throw new Error("500");
    };
    expect(await manager.fetchChannelInfo(c)).toEqual({ ok: false, error: "500" });
    expect(manager.getChannelInfo(c)?.title).toBe("U1");
    provider.channelInfoCallback = async () => info;
    expect((await manager.fetchChannelInfo(c)).ok).toBe(true);
    expect(calls).toBe(1);
  });

  it("syncs members from the last cached member's version and merges by uid", async () => {
    const { provider, manager } = channels();
    const m = (uid: string, version: number, isDeleted = false) =>
      Object.assign(new Subscriber(), { uid, version, isDeleted });
    const asked: number[] = [];
    const answers = [[m("a", 5), m("me", 9), m("c", 7)], [m("a", 10, true)]];
    provider.syncSubscribersCallback = async (_c, version) => {
      asked.push(version);
      return answers.shift() ?? [];
    };
    const g = new Channel("g", 2);
    await manager.syncSubscribes(g);
    await manager.syncSubscribes(g);
    expect(asked).toEqual([0, 7]);
    expect(manager.getSubscribes(g).map((s) => s.uid)).toEqual(["me", "c"]);
    expect(manager.getSubscribeOfMe(g)?.version).toBe(9);
  });
});

describe("read receipts", () => {
  it("report each channel every interval, keeping the channel (ids with '-')", async () => {
    vi.useFakeTimers();
    const provider = new Provider();
    const reported: [string, number, string[]][] = [];
    provider.messageReadedCallback = async (channel, messages) => {
      reported.push([channel.channelID, channel.channelType, messages.map((m) => m.clientMsgNo)]);
    };
    const receipts = new ReceiptManager(provider, silentLogger);
    receipts.start(2_000);
    const msg = (no: string, readed = false) => {
      const m = new Message();
      m.clientMsgNo = no;
      m.remoteExtra.readed = readed;
      return m;
    };
    receipts.addReceiptMessages(new Channel("a-b", 2), [msg("1"), msg("2", true)]);
    receipts.addReceiptMessages(new Channel("c", 1), [msg("3")]);
    receipts.addReceiptMessages(new Channel("c", 1), []);
    await vi.advanceTimersByTimeAsync(2_000);
    expect(reported).toEqual([
      ["a-b", 2, ["1"]],
      ["c", 1, ["3"]],
    ]);
    await vi.advanceTimersByTimeAsync(2_000);
    expect(reported).toHaveLength(2);
    receipts.stop();
  });
});

describe("game actions", () => {
  it("knows the canonical actions and gives back an error for others", () => {
    expect(lookupMeta("order.checked")).toMatchObject({
      requiresReply: false,
      visible: "user_only",
      category: "private_receipt",
      schemaVersion: 1,
    });
    const unknown = lookupMeta("issue.exploded");
    expect(unknown).toBeInstanceOf(UnknownActionError);
    expect((unknown as UnknownActionError).message).toBe(
      'unknown game action "issue.exploded": client may need upgrade',
    );
    expect((unknown as UnknownActionError).name).toBe("UnknownActionError");
  });
});
