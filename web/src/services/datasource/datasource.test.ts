import { describe, expect, it, vi } from "vitest";
import { Provider } from "../../im/config";
import { ChannelInfo } from "../../im/managers/channel_info";
import { Conversation, ConversationAction } from "../../im/managers/conversation";
import { Channel } from "../../im/model/channel";
import { MessageText } from "../../im/model/contents/basic";
import { Message } from "../../im/model/message";
import { parseJSON, stringifyJSON } from "../../lib/json";
import type { ChannelInfoRow, ConversationRow, MessageRow } from "../cache/records";
import { Convert } from "../convert/convert";
import { FakeIm } from "../../im/testing/fake_port";
import { FakeRest } from "../testing/fake_rest";
import { signedInClient } from "../testing/signed_in_client";
import { textMessageRow } from "../testing/message_rows";
import type { AppPort } from "./app_port";
import { ChannelDataSource } from "./channel_data_source";
import { CommonDataSource } from "./common_data_source";
import { ConversationProvider, type ConversationProviderDeps } from "./conversation_provider";
import { ProviderCallbacks } from "./provider_callbacks";
import { eventually } from "../../lib/testing/eventually";

const quiet = () => ({ info: vi.fn(), warn: vi.fn(), error: vi.fn() });
const flush = () => new Promise((r) => setTimeout(r, 0));

function rest(text: string): unknown {
  const parsed = parseJSON(text);
  if (!parsed.ok) throw new Error(parsed.error);
  return parsed.value;
}

function storeFake() {
  return {
    getMessages: vi.fn(async (): Promise<MessageRow[]> => []),
    getLastMessageSeq: vi.fn(async (): Promise<number | null> => null),
    getFirstGapSeq: vi.fn(async (): Promise<number | null> => null),
    deleteConversation: vi.fn(async () => {}),
    saveChannelInfo: vi.fn(async () => {}),
    saveConversation: vi.fn(async () => {}),
    getAllChannelInfos: vi.fn(async (): Promise<ChannelInfoRow[]> => []),
    getAllConversations: vi.fn(async (): Promise<ConversationRow[]> => []),
  };
}

function appFake(): AppPort & { versions: Map<string, string> } {
  const versions = new Map<string, string>();
  return {
    versions,
    avatarUser: (uid) => `http://chat.test/v1/users/${uid}/avatar?v=`,
    setChannelAvatarVersion: (c, v) => {
      const key = c.getChannelKey?.() ?? c.channelID;
      if (versions.get(key) === String(v)) return false;
      versions.set(key, String(v));
      return true;
    },
    loginUID: () => "me",
    apiURL: () => "http://chat.test/v1/",
    isDesktop: () => true,
  };
}

function setup(over: Partial<Pick<ConversationProviderDeps, "persistMessage">> = {}) {
  const im = new FakeIm();
  const r = new FakeRest();
  const store = storeFake();
  const app = appFake();
  const convert = new Convert(im);
  const persisted: Message[] = [];
  const log = quiet();
  const provider = new ConversationProvider({
    rest: r,
    direct: r.direct(),
    cache: store,
    im,
    convert,
    persistMessage: async (m) => void persisted.push(m),
    logger: log,
    ...over,
  });
  const callbacks = new ProviderCallbacks({
    rest: r,
    store,
    im,
    app,
    convert,
    conversations: provider,
    uploadTask: () => undefined,
    logger: quiet(),
  });
  return { im, r, store, app, provider, callbacks, persisted, log };
}

const page = (seqs: number[]) => ({
  messages: seqs.map((s) => ({
    message_id: 1000 + s,
    message_seq: s,
    channel_id: "g1",
    channel_type: 2,
    payload: { type: 1, content: `m${s}` },
  })),
});

const row = (id: string, seq: number): MessageRow =>
  textMessageRow({ id, conversation_id: "2_g1", sender_id: "u", content: id, message_seq: seq });

describe("cache-first loading", () => {
  it.each([
    [12, 5, 5],
    [3, null, 3],
    [null, 7, 7],
    [null, null, 0],
  ])("last %s and gap %s start the catch-up at %s", async (last, gap, start) => {
    const { r, store, provider, persisted } = setup();
    store.getLastMessageSeq.mockResolvedValue(last);
    store.getFirstGapSeq.mockResolvedValue(gap);
    r.on("POST", "message/channel/sync", page([start + 1, start + 2]));
    const onNewer = vi.fn();
    await provider.backgroundSync(new Channel("g1", 2), "2_g1", onNewer);
    expect(r.calls[0]?.body).toEqual({
      limit: 100,
      channel_id: "g1",
      channel_type: 2,
      start_message_seq: start,
      end_message_seq: 0,
      pull_mode: 1,
    });
    expect(persisted.map((m) => m.messageSeq)).toEqual([start + 1, start + 2]);
    expect(onNewer).toHaveBeenCalledWith(persisted, false);
  });

  it("an empty catch-up page persists nothing and calls no onNewer", async () => {
    const { r, provider, persisted } = setup();
    r.on("POST", "message/channel/sync", { messages: [] });
    const onNewer = vi.fn();
    await provider.backgroundSync(new Channel("g1", 2), "2_g1", onNewer);
    expect(persisted).toHaveLength(0);
    expect(onNewer).not.toHaveBeenCalled();
  });

  it("serves a stored page at once and catches up behind it", async () => {
    const { r, store, provider } = setup();
    store.getMessages.mockResolvedValue([row("a", 1), row("b", 2)]);
    r.on("POST", "message/channel/sync", { messages: [] });
    const first = await provider.syncMessagesFirstLoad(new Channel("g1", 2), { limit: 20 });
    expect(store.getMessages).toHaveBeenCalledWith("2_g1", 20, 0);
    expect(first.fromCache).toBe(true);
    expect(first.messages.map((m) => (m.content as MessageText).content)).toEqual(["a", "b"]);
    await flush();
    expect(r.calls.map((c) => c.path)).toEqual(["message/channel/sync"]);
  });

  it("an empty (or failing) store goes to the server and stores what it gets, without a catch-up", async () => {
    const { r, store, provider, persisted } = setup();
    store.getMessages.mockRejectedValue("数据未初始化，请先登录");
    r.on(
      "POST",
      "message/channel/sync",
      rest(
        '{"messages":[{"message_id":18446744073709551615,"message_seq":1,"channel_id":"g1","channel_type":2,"payload":{"type":1,"content":"x"}},{"message_id":2,"channel_id":"g1","channel_type":2,"is_deleted":1}]}',
      ),
    );
    const first = await provider.syncMessagesFirstLoad(new Channel("g1", 2), {});
    expect(first.fromCache).toBe(false);
    expect(first.messages[0]?.messageID).toBe("18446744073709551615");
    expect(r.calls[0]?.body).toMatchObject({ limit: 30 });
    await flush();
    expect(persisted.map((m) => m.messageID)).toEqual(["18446744073709551615"]);
    expect(store.getLastMessageSeq).not.toHaveBeenCalled();
  });
});

describe("a catch-up page whose save fails", () => {
  const catchUps = [
    ["behind a stored page", {}],
    ["of the newest", { catchUp: "newest" as const }],
  ] as const;

  it.each(catchUps)(
    "the catch-up %s shows its whole page, stores the others and logs the failure",
    async (_name, options) => {
      const saved: number[] = [];
      const { r, store, provider, log } = setup({
        persistMessage: async (m) => {
          if (m.messageSeq === 4) throw "invalid page message";
          saved.push(m.messageSeq);
        },
      });
      store.getMessages.mockResolvedValue([row("a", 2)]);
      store.getLastMessageSeq.mockResolvedValue(2);
      r.on("POST", "message/channel/sync", page([3, 4, 5]));
      const onNewer = vi.fn();
      await provider.syncMessagesFirstLoad(new Channel("g1", 2), options, onNewer);
      await eventually(() => expect(log.warn).toHaveBeenCalled());
      expect((onNewer.mock.calls[0]?.[0] as Message[]).map((m) => m.messageSeq)).toEqual([3, 4, 5]);
      expect(saved).toEqual([3, 5]);
      expect(log.warn).toHaveBeenCalledWith("persistMessages failed", "invalid page message");
    },
  );

  it.each(catchUps)(
    "the catch-up %s is shown while its save is still on its way",
    async (_n, o) => {
      const { r, store, provider } = setup({ persistMessage: () => new Promise<void>(() => {}) });
      store.getMessages.mockResolvedValue([row("a", 2)]);
      store.getLastMessageSeq.mockResolvedValue(2);
      r.on("POST", "message/channel/sync", page([3]));
      const onNewer = vi.fn();
      await provider.syncMessagesFirstLoad(new Channel("g1", 2), o, onNewer);
      await eventually(() => expect(onNewer).toHaveBeenCalledTimes(1));
    },
  );
});

describe("the catch-up of the newest", () => {
  it("a catch-up answer of messages at or below the stored page's newest hands on none of them", async () => {
    const { r, store, provider, persisted } = setup();
    store.getMessages.mockResolvedValue([row("a", 7), row("b", 8)]);
    r.on("POST", "message/channel/sync", page([3, 8]));
    const onNewer = vi.fn();
    await provider.syncMessagesFirstLoad(new Channel("g1", 2), { catchUp: "newest" }, onNewer);
    await flush();
    expect(r.calls[0]?.body).toMatchObject({
      start_message_seq: 0,
      end_message_seq: 9,
      pull_mode: 0,
      limit: 100,
    });
    expect(persisted).toHaveLength(0);
    expect(onNewer).not.toHaveBeenCalled();
  });
});

describe("a page with records of other channels", () => {
  // seq 1 and 5 are g1's; the others name another group, a person of the same id, or nothing
  const mixed = {
    messages: [
      { message_id: 1001, message_seq: 1, channel_id: "g1", channel_type: 2 },
      { message_id: 1002, message_seq: 2, channel_id: "g2", channel_type: 2 },
      { message_id: 1003, message_seq: 3 },
      { message_id: 1004, message_seq: 4, channel_id: "g1", channel_type: 1 },
      { message_id: 1005, message_seq: 5, channel_id: "g1", channel_type: 2 },
    ].map((m) => ({ ...m, payload: { type: 1, content: `m${m.message_seq}` } })),
  };

  it.each([
    ["the catch-up page", true],
    ["the first page from the server", false],
  ])("%s keeps only the channel's records, shown and stored", async (_name, stored) => {
    const { r, store, provider, persisted } = setup();
    if (stored) store.getMessages.mockResolvedValue([row("a", 1)]);
    r.on("POST", "message/channel/sync", mixed);
    const onNewer = vi.fn();
    const first = await provider.syncMessagesFirstLoad(new Channel("g1", 2), {}, onNewer);
    await flush();
    const shown = stored ? (onNewer.mock.calls[0]?.[0] as Message[]) : first.messages;
    expect(shown.map((m) => m.messageSeq)).toEqual([1, 5]);
    expect(persisted.map((m) => m.messageSeq)).toEqual([1, 5]);
  });

  it("a page asked for while paging keeps only the channel's records", async () => {
    const { r, provider } = setup();
    r.on("POST", "message/channel/sync", mixed);
    const page = await provider.syncGetMessages(new Channel("g1", 2), { limit: 30 });
    expect(page.map((m) => m.messageSeq)).toEqual([1, 5]);
  });

  it("the conversation list drops a record without a channel, and stores none", async () => {
    const { r, store, callbacks } = setup();
    r.on(
      "POST",
      "conversation/sync",
      rest(
        '{"conversations":[{"unread":3,"timestamp":9},{"channel_id":"g1","timestamp":8},{"channel_id":"g1","channel_type":2,"timestamp":7}]}',
      ),
    );
    const list = await callbacks.syncConversationsFromAPI();
    expect(list.map((c) => c.channel.getChannelKey())).toEqual(["g1-2"]);
    const saved = store.saveConversation.mock.calls as unknown as [{ id: string }][];
    expect(saved.map(([c]) => c.id)).toEqual(["2_g1"]);
  });
});

describe("ConversationProvider REST operations", () => {
  it("encodes channel ids into paths and queries", async () => {
    const { r, im, store, provider } = setup();
    const channel = new Channel("a/b?c", 2);
    await provider.deleteConversation(channel);
    await provider.revokeMessage(
      Object.assign(new Message(), {
        channel,
        messageID: "18446744073709551615",
        clientMsgNo: "x&y",
      }),
    );
    expect(r.calls.map((c) => c.path)).toEqual([
      "conversations/a%2Fb%3Fc/2",
      "message/revoke?channel_id=a%2Fb%3Fc&channel_type=2&message_id=18446744073709551615&client_msg_no=x%26y",
    ]);
    expect(store.deleteConversation).toHaveBeenCalledWith("2_a/b?c");
    expect(im.conversationEvents).toHaveLength(0);
  });

  it("a failed conversation delete changes nothing locally", async () => {
    const { r, store, provider } = setup();
    r.on("DELETE", "conversations/g/2", () => Promise.reject(new Error("500")));
    await expect(provider.deleteConversation(new Channel("g", 2))).rejects.toThrow();
    expect(store.deleteConversation).not.toHaveBeenCalled();
  });

  it("deleteMessages: nothing for none; 64-bit ids written exactly", async () => {
    const { r, provider } = setup();
    await provider.deleteMessages([]);
    expect(r.calls).toHaveLength(0);
    const m = Object.assign(new Message(), {
      messageID: "18446744073709551615",
      messageSeq: 3,
      channel: new Channel("g", 2),
    });
    await provider.deleteMessages([m]);
    expect(r.calls[0]?.method).toBe("DIRECT DELETE");
    expect(stringifyJSON(r.calls[0]?.body)).toBe(
      '[{"message_id":18446744073709551615,"channel_id":"g","channel_type":2,"message_seq":3}]',
    );
  });

  it("markConversationUnread sends 0 for a negative count and swallows failures", async () => {
    const { r, provider } = setup();
    r.on("PUT", "coversation/clearUnread", () => Promise.reject(new Error("x")));
    await provider.markConversationUnread(new Channel("u", 1), -3);
    expect(r.calls[0]?.body).toEqual({ channel_id: "u", channel_type: 1, unread: 0 });
  });
});

describe("provider callbacks", () => {
  it("a live room never causes a request", async () => {
    const { r, callbacks } = setup();
    const info = await callbacks.channelInfo(new Channel("r1", 9));
    expect(info.title).toBe("房间 r1");
    expect(await callbacks.syncSubscribers(new Channel("r1", 9), 0)).toEqual([]);
    expect(r.calls).toHaveLength(0);
  });

  it.each([
    [
      new Channel("u1", 1),
      { name: "张三", remark: "", category: "system", extra: { short_no: "s1" } },
      "users/u1/avatar",
      "张三",
    ],
    [new Channel("g1", 2), { name: "群", remark: "备注", stick: 1 }, "groups/g1/avatar", "备注"],
  ])("channel info of %o", async (channel, answer, logo, displayName) => {
    const { r, store, callbacks } = setup();
    r.on("GET", `channels/${channel.channelID}/${channel.channelType}`, answer);
    const info = await callbacks.channelInfo(channel);
    expect([info.logo, info.orgData.displayName]).toEqual([logo, displayName]);
    if (channel.channelType === 1) {
      expect(info.orgData).toMatchObject({
        shortNo: "s1",
        identityIcon: "./identity_icon/official.png",
      });
    } else {
      expect(info.top).toBe(true);
    }
    expect(store.saveChannelInfo).toHaveBeenCalledWith(
      expect.objectContaining({ channel_id: channel.channelID, logo }),
    );
  });

  it("member sync: owner first, then managers; a changed avatar version re-announces the channel", async () => {
    const { r, im, callbacks } = setup();
    const info = new ChannelInfo();
    info.channel = new Channel("u3", 1);
    im.setChannleInfoForCache(info);
    r.on("GET", "groups/g1/membersync?version=5&limit=10000", [
      { uid: "u1", role: 0 },
      { uid: "u2", role: 2 },
      { uid: "u3", role: 1, avatar_version: 7 },
      { uid: "u4", role: 2, is_deleted: 1 },
    ]);
    const members = await callbacks.syncSubscribers(new Channel("g1", 2), 5);
    expect(members.map((m) => m.uid)).toEqual(["u3", "u2", "u4", "u1"]);
    expect(members[2]?.isDeleted).toBe(true);
    expect(im.notified).toEqual([info]);
  });

  it("the conversation list comes from the store at once and is corrected by the server", async () => {
    const { r, im, store, callbacks } = setup();
    store.getAllChannelInfos.mockResolvedValue([
      {
        channel_id: "g1",
        channel_type: 2,
        title: "群一",
        logo: "",
        org_data: '{"displayName":"群一"}',
        updated_at: 1,
      },
      { channel_id: "bad", channel_type: 2, title: "", logo: "", org_data: "{oops", updated_at: 1 },
    ]);
    store.getAllConversations.mockResolvedValue([
      {
        id: "2_g1",
        channel_id: "g1",
        channel_type: 2,
        last_message_id: "9",
        last_message_seq: 4,
        last_message_content: '{"type":1,"content":"旧"}',
        last_message_timestamp: 50,
        last_message_from_uid: "u",
        last_message_type: 1,
        unread_count: 2,
        updated_at: 50,
      },
    ]);
    let answer: (v: unknown) => void = () => {};
    r.on("POST", "conversation/sync", () => new Promise((resolve) => (answer = resolve)));
    const list = await callbacks.syncConversations();
    expect(list).toHaveLength(1);
    expect((list[0]?.lastMessage?.content as MessageText).content).toBe("旧");
    expect([list[0]?.unread, list[0]?.timestamp]).toEqual([2, 50]);
    expect(im.getChannelInfo(new Channel("g1", 2))?.title).toBe("群一");
    expect(im.getChannelInfo(new Channel("bad", 2))).toBeUndefined();

    im.list = list;
    answer(
      rest(
        '{"conversations":[{"channel_id":"g1","channel_type":2,"unread":0,"timestamp":60,"recents":[{"message_id":10,"message_seq":5,"timestamp":60,"payload":{"type":1,"content":"新"}}]},{"channel_id":"u9","channel_type":1,"timestamp":70}],"users":[{"uid":"u9","name":"九"}],"groups":[]}',
      ),
    );
    await flush();
    expect(im.conversationEvents.map(([c, a]) => [c.channel.channelID, a])).toEqual([
      ["g1", ConversationAction.update],
      ["u9", ConversationAction.add],
    ]);
    expect((im.list[0]?.lastMessage?.content as MessageText).content).toBe("新");
    expect(store.saveConversation).toHaveBeenCalledWith(
      expect.objectContaining({
        id: "2_g1",
        last_message_id: "10",
        last_message_content: '{"type":1,"content":"新","format":""}',
        updated_at: 60,
      }),
    );
    expect(im.getChannelInfo(new Channel("u9", 1))?.title).toBe("九");
  });

  it("a draft and the reading position survive a restart with the stored list", async () => {
    const row: ConversationRow = {
      id: "1_u1",
      channel_id: "u1",
      channel_type: 1,
      last_message_id: "9",
      last_message_seq: 4,
      last_message_content: '{"type":1,"content":"旧"}',
      last_message_timestamp: 50,
      last_message_from_uid: "u1",
      last_message_type: 1,
      unread_count: 0,
      updated_at: 50,
    };
    const record = (extra: string) =>
      rest(
        `{"conversations":[{"channel_id":"u1","channel_type":1,"timestamp":50,"recents":[]${extra}}]}`,
      );
    const withExtra = ',"extra":{"draft":"没写完","browse_to":4,"version":3}';
    const held = (draft: string, version: number) => {
      const c = Object.assign(new Conversation(), { channel: new Channel("u1", 1) });
      c.remoteExtra.draft = draft;
      c.remoteExtra.version = version;
      return c;
    };
    const cases: [string, Conversation | undefined, string, string, [string, number]][] = [
      // the first list after a restart: nothing held, the server's extra restores the draft
      ["after a restart", undefined, withExtra, "", ["没写完", 4]],
      ["a newer extra synchronised meanwhile", held("新的", 5), withExtra, "新的", ["新的", 0]],
      ["the list taken again on a reconnect", held("没写完", 3), "", "没写完", ["没写完", 0]],
    ];
    for (const [name, before, extra, atOnce, after] of cases) {
      const { r, im, store, callbacks } = setup();
      store.getAllConversations.mockResolvedValue([row]);
      im.list = before ? [before] : [];
      let answer: (v: unknown) => void = () => {};
      r.on("POST", "conversation/sync", () => new Promise((resolve) => (answer = resolve)));
      const list = await callbacks.syncConversations();
      expect([name, list[0]?.remoteExtra.draft]).toEqual([name, atOnce]);
      im.list = list;
      answer(record(extra));
      await flush();
      const shown = im.list[0]?.remoteExtra;
      expect([name, shown?.draft, shown?.browseTo]).toEqual([name, ...after]);
    }
  });

  it("clearing sets the server's clearing point at the highest sequence known, the store's or the last message's", async () => {
    const cases: [string, number, number | null | "fails", number][] = [
      // the name, the last message's seq, the store's answer, the clearing point
      ["the user's own refused send last", 0, 9, 9],
      ["a later last message than stored", 12, 9, 12],
      ["nothing stored", 4, null, 4],
      ["a store that cannot answer", 4, "fails", 4],
    ];
    for (const [name, last, stored, point] of cases) {
      const { r, store, provider } = setup();
      if (stored === "fails") store.getLastMessageSeq.mockRejectedValue("数据未初始化，请先登录");
      else store.getLastMessageSeq.mockResolvedValue(stored);
      const c = Object.assign(new Conversation(), { channel: new Channel("u1", 1) });
      c.lastMessage = Object.assign(new Message(), { messageSeq: last });
      r.on("POST", "message/offset", {});
      await provider.clearConversationMessages(c);
      expect([name, r.calls[0]?.body]).toEqual([
        name,
        { channel_id: "u1", channel_type: 1, message_seq: point },
      ]);
      expect(store.getLastMessageSeq).toHaveBeenCalledWith("1_u1");
    }
  });

  it("a conversation cleared while a sync was on its way comes back without its last message", async () => {
    const { r, store, provider, callbacks } = setup();
    const cleared = Object.assign(new Conversation(), { channel: new Channel("g1", 2) });
    cleared.lastMessage = Object.assign(new Message(), { messageSeq: 5 });
    let answer: (v: unknown) => void = () => {};
    r.on("POST", "conversation/sync", () => new Promise((resolve) => (answer = resolve)));
    const syncing = callbacks.syncConversationsFromAPI();
    r.on("POST", "message/offset", {});
    await provider.clearConversationMessages(cleared);
    // The server's answer, given before it had the clearing point; a later message stays.
    answer(
      rest(
        '{"conversations":[{"channel_id":"g1","channel_type":2,"unread":2,"recents":[{"message_id":10,"message_seq":5,"payload":{"type":1,"content":"旧"}}]},{"channel_id":"g2","channel_type":2,"unread":1,"recents":[{"message_id":11,"message_seq":5,"payload":{"type":1,"content":"别的"}}]}]}',
      ),
    );
    const [g1, g2] = await syncing;
    expect([g1?.lastMessage, g1?.unread]).toEqual([undefined, 0]);
    expect(g2?.lastMessage?.messageSeq).toBe(5);
    expect(store.saveConversation).toHaveBeenCalledWith(
      expect.objectContaining({ id: "2_g1", last_message_id: null, last_message_content: null }),
    );
  });

  it("with nothing stored the server's list is answered", async () => {
    const { r, callbacks } = setup();
    r.on("POST", "conversation/sync", { conversations: [{ channel_id: "u", channel_type: 1 }] });
    const list = await callbacks.syncConversations();
    expect(list.map((c: Conversation) => c.channel.channelID)).toEqual(["u"]);
    expect(r.calls[0]?.body).toEqual({ msg_count: 1 });
  });

  it("reminders ask for the group conversations; receipts swallow failures", async () => {
    const { r, im, callbacks } = setup();
    im.list = [
      Object.assign(new Conversation(), { channel: new Channel("g1", 2) }),
      Object.assign(new Conversation(), { channel: new Channel("u1", 1) }),
    ];
    r.on("POST", "message/reminder/sync", [
      { id: 1, channel_id: "g1", channel_type: 2, reminder_type: 1 },
    ]);
    const reminders = await callbacks.syncReminders(3);
    expect(r.calls[0]?.body).toEqual({ version: 3, limit: 100, channel_ids: ["g1"] });
    expect(reminders[0]?.reminderID).toBe(1);
    r.on("POST", "message/readed", () => Promise.reject(new Error("down")));
    await callbacks.messageReaded(new Channel("g1", 2), [
      Object.assign(new Message(), { messageID: "18446744073709551615" }),
    ]);
    expect(stringifyJSON(r.calls[1]?.body)).toBe(
      '{"channel_id":"g1","channel_type":2,"message_ids":[18446744073709551615]}',
    );
  });

  it("install fills every callback but the message sync", () => {
    const { callbacks } = setup();
    const provider = new Provider();
    callbacks.install(provider);
    expect(provider.channelInfoCallback).toBeDefined();
    expect(provider.syncConversationsCallback).toBeDefined();
    expect(provider.messageReadedCallback).toBeDefined();
    expect(provider.messageUploadTaskCallback).toBeDefined();
    expect(provider.syncMessagesCallback).toBeUndefined();
  });
});

describe("channel and common data sources", () => {
  it("person channels skip group operations; values are encoded into paths and queries", async () => {
    const r = new FakeRest();
    const ds = new ChannelDataSource(r, new FakeIm(), appFake());
    await ds.exitChannel(new Channel("u", 1));
    await ds.channelTransferOwner(new Channel("g/1", 2), "u 2");
    await ds.updateSetting({ mute: 1 }, new Channel("u#1", 1));
    const common = new CommonDataSource(r, appFake());
    await common.deleteFriend("a/../b");
    await common.searchUser("张 三");
    expect(r.calls.map((c) => [c.method, c.path])).toEqual([
      ["POST", "groups/g%2F1/transfer/u%202"],
      ["PUT", "users/u%231/setting"],
      ["DELETE", "friends/a%2F..%2Fb"],
      ["GET", "user/search"],
    ]);
    expect(r.calls[3]?.opts).toEqual({ param: { keyword: "张 三" } });
  });

  it("contacts, friends search and IM address", async () => {
    const r = new FakeRest();
    r.on("GET", "friend/sync", (call: { opts?: { param?: Record<string, unknown> } }) =>
      call.opts?.param?.keyword
        ? [
            { uid: "a", name: "A", remark: "阿" },
            { uid: "b", is_deleted: 1 },
          ]
        : [{ uid: "a", name: "A", version: 12 }],
    );
    r.on("GET", "users/me/im", { ws_addr: "ws://x" });
    const common = new CommonDataSource(r, appFake());
    const contacts = await common.contactsSync("3");
    expect(contacts[0]).toMatchObject({ uid: "a", version: "12", remark: "", status: 0 });
    const friends = await common.searchFriends("a");
    expect(friends.map((f) => [f.channel.getChannelKey(), f.orgData.displayName])).toEqual([
      ["a-1", "阿"],
    ]);
    expect(await common.imConnectAddrs()).toEqual(["ws://x"]);
    expect(common.getImageURL("/api/v1/file/x.png")).toBe("http://chat.test/v1/file/x.png");
  });
});

describe("the stored list corrected by the server, into the IM client's own list", () => {
  const storedRow = (id: string, type: number, seq: number, unread: number): ConversationRow => ({
    id: `${type}_${id}`,
    channel_id: id,
    channel_type: type,
    last_message_id: String(100 + seq),
    last_message_seq: seq,
    last_message_content: `{"type":1,"content":"m${seq}"}`,
    last_message_timestamp: 100 + seq,
    last_message_from_uid: id,
    last_message_type: 1,
    unread_count: unread,
    updated_at: 100 + seq,
  });
  const record = (id: string, type: number, seq: number, unread: number) =>
    `{"channel_id":"${id}","channel_type":${type},"unread":${unread},"timestamp":${100 + seq},"recents":[{"message_id":${100 + seq},"message_seq":${seq},"channel_id":"${id}","channel_type":${type},"from_uid":"${id}","timestamp":${100 + seq},"payload":{"type":1,"content":"m${seq}"}}]}`;

  function withClient() {
    const r = new FakeRest();
    const store = storeFake();
    const { client } = signedInClient({ rest: r, store, app: appFake() });
    const received = (id: string, type: number, seq: number) => {
      const m = new Message();
      m.channel = new Channel(id, type);
      m.fromUID = id;
      m.header.reddot = true;
      m.messageID = String(100 + seq);
      m.messageSeq = seq;
      m.timestamp = 100 + seq;
      m.content = new MessageText(`m${seq}`);
      client.conversationManager.onMessage(m);
    };
    const shown = () =>
      Object.fromEntries(
        client.conversationManager.conversations.map((c) => [
          c.channel.channelID,
          [c.lastMessage?.messageSeq, c.unread, c.simpleReminders.map((x) => x.text)],
        ]),
      );
    return { r, store, client, received, shown };
  }

  it("RECVs that came while the server's list was on its way stay, with their counts", async () => {
    const { r, store, client, received, shown } = withClient();
    try {
      store.getAllConversations.mockResolvedValue([storedRow("u1", 1, 5, 1)]);
      let answer: (v: unknown) => void = () => {};
      r.on("POST", "conversation/sync", () => new Promise((resolve) => (answer = resolve)));
      r.on("POST", "message/reminder/sync", []);
      expect((await client.conversationManager.sync()).ok).toBe(true);
      // the server made its list before these two reached it
      received("u1", 1, 6);
      received("u2", 1, 1);
      answer(rest(`{"conversations":[${record("u1", 1, 5, 1)}]}`));
      await flush();
      expect(shown()).toEqual({ u1: [6, 2, []], u2: [1, 1, []] });
    } finally {
      client.destroy();
    }
  });

  it("a group that only the server's list brings gets its reminders when it is added", async () => {
    const { r, store, client, shown } = withClient();
    try {
      store.getAllConversations.mockResolvedValue([storedRow("g1", 2, 5, 0)]);
      r.on("POST", "conversation/sync", () =>
        rest(`{"conversations":[${record("g1", 2, 5, 0)},${record("g2", 2, 3, 1)}]}`),
      );
      // the reminders of the channels asked about, newer than the version asked from
      const reminders = [
        { id: 1, channel_id: "g1", version: 7 },
        { id: 2, channel_id: "g2", version: 4 },
      ];
      r.on("POST", "message/reminder/sync", (call: { body?: unknown }) => {
        const body = call.body as { version: number; channel_ids: string[] };
        return reminders
          .filter((x) => x.version > body.version && body.channel_ids.includes(x.channel_id))
          .map((x) => ({ ...x, channel_type: 2, reminder_type: 1, text: "[有人@我]" }));
      });
      expect((await client.conversationManager.sync()).ok).toBe(true);
      await eventually(() =>
        expect(shown()).toEqual({ g1: [5, 0, ["[有人@我]"]], g2: [3, 1, ["[有人@我]"]] }),
      );
    } finally {
      client.destroy();
    }
  });
});
