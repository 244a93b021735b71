// The conversation list's state across sign-ins, reads, reconnects and closes, over the IM
// client's own managers and the provider callbacks, with an in-memory store that outlives a
// sign-in and a scripted service.

import { describe, expect, it, vi } from "vitest";
import { ConversationAction } from "../../im/managers/conversation";
import { Channel } from "../../im/model/channel";
import { MessageText } from "../../im/model/contents/basic";
import { Message } from "../../im/model/message";
import type {
  ChannelInfoRow,
  ConversationRow,
  SaveChannelInfoInput,
  SaveConversationInput,
} from "../cache/records";
import { FakeRest } from "../testing/fake_rest";
import { signedInClient } from "../testing/signed_in_client";
import type { AppPort } from "./app_port";
import type { ChannelSwitch } from "./held_switches";

const flush = () => new Promise((r) => setTimeout(r, 0));

/** The user's store: what one sign-in saves, the next one reads. */
function memoryStore() {
  const infos = new Map<string, ChannelInfoRow>();
  const conversations = new Map<string, ConversationRow>();
  return {
    infos,
    conversations,
    saveChannelInfo: vi.fn(async (i: SaveChannelInfoInput) => {
      infos.set(`${i.channel_type}_${i.channel_id}`, { ...i });
    }),
    getAllChannelInfos: async () => [...infos.values()],
    saveConversation: vi.fn(async (c: SaveConversationInput) => {
      conversations.set(c.id, { ...c });
    }),
    getAllConversations: async () =>
      [...conversations.values()].sort((a, b) => b.updated_at - a.updated_at),
    deleteConversation: vi.fn(async (id: string) => {
      conversations.delete(id);
    }),
    getMessages: async () => [],
    getLastMessageSeq: async () => null,
    getFirstGapSeq: async () => null,
  };
}
type Store = ReturnType<typeof memoryStore>;

const app: AppPort = {
  avatarUser: (uid) => `http://chat.test/v1/users/${uid}/avatar`,
  setChannelAvatarVersion: () => false,
  loginUID: () => "me",
  apiURL: () => "http://chat.test/v1/",
  isDesktop: () => true,
};

/** A conversation record of `conversation/sync` whose last message has sequence `seq`. */
function record(id: string, type: number, seq: number, unread: number, more: object = {}) {
  return {
    channel_id: id,
    channel_type: type,
    unread,
    timestamp: 100 + seq,
    recents: [
      {
        message_id: 100 + seq,
        message_seq: seq,
        channel_id: id,
        channel_type: type,
        from_uid: "peer",
        timestamp: 100 + seq,
        payload: { type: 1, content: `m${seq}` },
      },
    ],
    ...more,
  };
}

/** A row of the stored list whose last message, `m5`, is the one `record(id, type, 5, …)` names. */
function storedRow(id: string, type: number, unread: number): ConversationRow {
  return {
    id: `${type}_${id}`,
    channel_id: id,
    channel_type: type,
    last_message_id: "105",
    last_message_seq: 5,
    last_message_content: '{"type":1,"content":"m5"}',
    last_message_timestamp: 105,
    last_message_from_uid: "peer",
    last_message_type: 1,
    unread_count: unread,
    updated_at: 105,
  };
}

/** One sign-in: a fresh IM client over the user's store and the service. */
function signIn(store: Store, r: FakeRest) {
  const { client, conversations: provider, callbacks } = signedInClient({ rest: r, store, app });
  /**
   * A switch of the settings panel: the cached information changes, the store keeps it, and it
   * is held against answers made before it; gives the end of its request.
   */
  const switchFlag = (channel: Channel, flag: "mute" | "top", on: boolean) => {
    const info = client.channelManager.getChannelInfo(channel);
    if (!info) throw new Error(`no information for ${channel.channelID}`);
    info[flag] = on;
    const held = (value: boolean): ChannelSwitch => ({
      field: flag,
      value: value ? 1 : 0,
      apply: (answer) => (answer[flag] = value),
      valueOf: (answer) => held(answer[flag]),
    });
    const end = callbacks.holdSwitch(channel, held(on));
    client.channelManager.notifyListeners(info);
    callbacks.keepChannelInfo(info);
    return end;
  };
  const manager = client.conversationManager;
  const received = (channel: Channel, seq: number) => {
    const m = new Message();
    m.channel = channel;
    m.fromUID = "peer";
    m.header.reddot = true;
    m.messageID = String(100 + seq);
    m.messageSeq = seq;
    m.timestamp = 100 + seq;
    m.content = new MessageText(`m${seq}`);
    manager.onMessage(m);
  };
  /** The conversation screen's opening and closing, as far as the list sees them. */
  const open = (channel: Channel) => {
    const c = manager.findConversation(channel);
    if (!c) throw new Error(`no conversation ${channel.channelID}`);
    manager.openConversation = c;
    if (c.unread > 0) {
      c.unread = 0;
      manager.notifyConversationListeners(c, ConversationAction.update);
    }
  };
  const close = () => {
    manager.openConversation = undefined;
  };
  const unread = (channel: Channel) => manager.findConversation(channel)?.unread;
  return { client, manager, provider, callbacks, switchFlag, received, open, close, unread };
}
type Session = ReturnType<typeof signIn>;

/** The user's store and the service, with no reminders to give. */
function world() {
  const store = memoryStore();
  const r = new FakeRest();
  r.on("POST", "message/reminder/sync", []);
  return { store, r };
}

/** `steps` in one sign-in, which ends after them whatever they do. */
async function signedIn(store: Store, r: FakeRest, steps: (s: Session) => Promise<void> | void) {
  const s = signIn(store, r);
  try {
    await steps(s);
  } finally {
    s.client.destroy();
  }
}

/** A POST conversation/sync that answers only when told to. */
function heldListAnswer(r: FakeRest) {
  const answers: ((body: unknown) => void)[] = [];
  r.on("POST", "conversation/sync", () => new Promise((resolve) => answers.push(resolve)));
  return (body: unknown) => {
    const answer = answers.shift();
    if (!answer) throw new Error("no list request out");
    answer(body);
  };
}

const group = new Channel("g1", 2);
const bob = new Channel("u_bob", 1);

describe("a muted, pinned group after the next sign-in", () => {
  it("is muted and pinned from the stored information at once; the service's word replaces it", async () => {
    const { store, r } = world();
    // The first sign-in: the service's list says muted and pinned.
    r.on("POST", "conversation/sync", {
      conversations: [record("g1", 2, 5, 0, { stick: 1, mute: 1 })],
      groups: [{ group_no: "g1", name: "项目组", mute: 1, top: 1, stick: 1 }],
    });
    r.on("GET", "channels/g1/2", {
      channel: { channel_id: "g1", channel_type: 2 },
      name: "项目组",
      mute: 1,
      stick: 1,
    });
    await signedIn(store, r, async (first) => {
      expect((await first.manager.sync()).ok).toBe(true);
      // the list asks for the group's information again: that is saved too
      await first.client.channelManager.fetchChannelInfo(group);
    });

    // The next sign-in, the service slow to answer.
    const answer = heldListAnswer(r);
    await signedIn(store, r, async (second) => {
      expect((await second.manager.sync()).ok).toBe(true);
      const info = second.client.channelManager.getChannelInfo(group);
      expect([info?.title, info?.mute, info?.top]).toEqual(["项目组", true, true]);
      expect(info?.orgData).not.toHaveProperty("_mute");
      // Unmuted on another device meanwhile, still pinned: the server's list says so.
      answer({
        conversations: [record("g1", 2, 5, 0, { stick: 1, mute: 0 })],
        groups: [{ group_no: "g1", name: "项目组", mute: 0, top: 0, stick: 0 }],
      });
      await flush();
      const now = second.client.channelManager.getChannelInfo(group);
      expect([now?.mute, now?.top]).toEqual([false, false]);
      // the conversation's own pin from the list's answer
      expect(second.manager.findConversation(group)?.extra.top).toBe(1);
    });
  });

  it("is muted before the link connects: the session caches the stored information first", async () => {
    const { store, r } = world();
    store.infos.set("2_g1", {
      channel_id: "g1",
      channel_type: 2,
      title: "项目组",
      logo: "",
      org_data: '{"_mute":true,"_top":false}',
      updated_at: 1,
    });
    await signedIn(store, r, async (s) => {
      const channels = s.client.channelManager;
      expect(channels.getChannelInfo(group)).toBeUndefined();
      await s.callbacks.cacheStoredChannelInfo();
      // no list has been asked for: a message delivered at connect finds the group muted
      expect(r.calls).toEqual([]);
      expect(channels.getChannelInfo(group)?.mute).toBe(true);
    });
  });

  it("information the service gave this page is not replaced by the list's copy", async () => {
    const { store, r } = world();
    r.on("GET", "channels/g1/2", {
      channel: { channel_id: "g1", channel_type: 2 },
      name: "项目组（新）",
      mute: 1,
    });
    r.on("POST", "conversation/sync", {
      conversations: [record("g1", 2, 5, 0)],
      groups: [{ group_no: "g1", name: "项目组", mute: 0 }],
    });
    await signedIn(store, r, async (session) => {
      await session.client.channelManager.fetchChannelInfo(group);
      expect((await session.manager.sync()).ok).toBe(true);
      const info = session.client.channelManager.getChannelInfo(group);
      expect([info?.title, info?.mute]).toEqual(["项目组（新）", true]);
    });
  });
});

describe("the kept flags and the service's organisation data", () => {
  it("keys of the service's own named like the kept flags set neither", async () => {
    const { store, r } = world();
    const spoof = { _mute: true, _top: true };
    r.on("POST", "conversation/sync", {
      conversations: [record("g1", 2, 5, 0)],
      groups: [{ group_no: "g1", name: "项目组", mute: 0, top: 0, ...spoof, extra: spoof }],
    });
    await signedIn(store, r, async (first) => {
      await first.manager.sync();
    });
    heldListAnswer(r);
    await signedIn(store, r, async (second) => {
      await second.manager.sync();
      const info = second.client.channelManager.getChannelInfo(group);
      expect([info?.title, info?.mute, info?.top]).toEqual(["项目组", false, false]);
    });
  });
});

describe("a mute or a pin the user switches", () => {
  const unmutedList = {
    conversations: [record("g1", 2, 5, 0)],
    groups: [{ group_no: "g1", name: "项目组", mute: 0, top: 0, stick: 0 }],
  };
  const storedFlags = (store: Store) => {
    const org = JSON.parse(store.infos.get("2_g1")?.org_data ?? "{}") as Record<string, unknown>;
    return [org._mute, org._top];
  };

  it("is in the store at once: a restart before the service's own word starts from it", async () => {
    const { store, r } = world();
    r.on("POST", "conversation/sync", unmutedList);
    await signedIn(store, r, async (first) => {
      expect((await first.manager.sync()).ok).toBe(true);
      // switched on; the program ends before the service's channel update is fetched
      first.switchFlag(group, "mute", true);
      first.switchFlag(group, "top", true);
      expect(storedFlags(store)).toEqual([true, true]);
    });
    heldListAnswer(r);
    await signedIn(store, r, async (second) => {
      await second.manager.sync();
      const info = second.client.channelManager.getChannelInfo(group);
      expect([info?.mute, info?.top]).toEqual([true, true]);
    });
  });

  const sources: [string, boolean][] = [
    ["information from the store", false],
    ["information fetched on this page", true],
  ];
  it.each(sources)(
    "%s: a list answer made before the switch neither undoes it nor stores the old flags",
    async (_name, fetched) => {
      const { store, r } = world();
      store.infos.set("2_g1", {
        channel_id: "g1",
        channel_type: 2,
        title: "项目组",
        logo: "",
        org_data: '{"_mute":false,"_top":false}',
        updated_at: 1,
      });
      store.conversations.set("2_g1", storedRow("g1", 2, 0));
      r.on("GET", "channels/g1/2", {
        channel: { channel_id: "g1", channel_type: 2 },
        name: "项目组",
      });
      const answer = heldListAnswer(r);
      await signedIn(store, r, async (s) => {
        await s.manager.sync();
        if (fetched) await s.client.channelManager.fetchChannelInfo(group);
        s.switchFlag(group, "mute", true);
        answer(unmutedList);
        await flush();
        expect(s.client.channelManager.getChannelInfo(group)?.mute).toBe(true);
        expect(storedFlags(store)).toEqual([true, false]);
      });
    },
  );
});

describe("a switch beside an answer made before it", () => {
  const groupAnswer = (mute: number, stick: number) => ({
    channel: { channel_id: "g1", channel_type: 2 },
    name: "项目组",
    mute,
    stick,
  });
  const storedFlags = (store: Store) => {
    const org = JSON.parse(store.infos.get("2_g1")?.org_data ?? "{}") as Record<string, unknown>;
    return [org._mute, org._top];
  };
  /** A GET of the group's information that answers only when told to. */
  function heldInfoAnswer(r: FakeRest) {
    const answers: ((body: unknown) => void)[] = [];
    r.on("GET", "channels/g1/2", () => new Promise((resolve) => answers.push(resolve)));
    return (body: unknown) => answers.shift()?.(body);
  }

  it("a fetch on its way when the user mutes leaves the cache and the store muted; after the switch is answered the service's word counts", async () => {
    const { store, r } = world();
    r.on("POST", "conversation/sync", {
      conversations: [record("g1", 2, 5, 0)],
      groups: [{ group_no: "g1", name: "项目组", mute: 0, top: 0 }],
    });
    const answerInfo = heldInfoAnswer(r);
    await signedIn(store, r, async (s) => {
      await s.manager.sync();
      const channels = s.client.channelManager;
      // a channel update told the page to fetch; the user mutes while the fetch is out
      const fetching = channels.fetchChannelInfo(group);
      await flush();
      const end = s.switchFlag(group, "mute", true);
      answerInfo(groupAnswer(0, 0));
      await fetching;
      expect(channels.getChannelInfo(group)?.mute).toBe(true);
      expect(storedFlags(store)).toEqual([true, false]);
      // the service took the switch; then another device unmuted and the service announced it
      end(true);
      const again = channels.fetchChannelInfo(group);
      await flush();
      answerInfo(groupAnswer(0, 0));
      await again;
      expect(channels.getChannelInfo(group)?.mute).toBe(false);
      expect(storedFlags(store)).toEqual([false, false]);
    });
  });

  it("an unpin while the list's answer is out leaves the row unpinned, in the list and in the store", async () => {
    const { store, r } = world();
    const pinned = {
      conversations: [record("g1", 2, 5, 0, { stick: 1 })],
      groups: [{ group_no: "g1", name: "项目组", mute: 0, top: 1 }],
    };
    r.on("POST", "conversation/sync", pinned);
    r.on("GET", "channels/g1/2", groupAnswer(0, 1));
    await signedIn(store, r, async (s) => {
      await s.manager.sync();
      await s.client.channelManager.fetchChannelInfo(group);
      const conversation = () => s.manager.findConversation(group);
      expect([
        conversation()?.extra.top,
        s.client.channelManager.getChannelInfo(group)?.top,
      ]).toEqual([1, true]);
      // the link came back: the list is asked for again, and the user unpins meanwhile
      const answerList = heldListAnswer(r);
      const syncing = s.manager.sync();
      await flush();
      s.switchFlag(group, "top", false);
      // what the conversation list does on the information's change
      const c = conversation();
      if (c) c.extra.top = 0;
      answerList(pinned);
      await syncing;
      await flush();
      expect(conversation()?.extra.top).toBe(0);
      expect(s.client.channelManager.getChannelInfo(group)?.top).toBe(false);
      expect(storedFlags(store)).toEqual([false, false]);
    });
  });

  it("a refused switch is let go: the answer made before it stands", async () => {
    const { store, r } = world();
    r.on("POST", "conversation/sync", {
      conversations: [record("g1", 2, 5, 0)],
      groups: [{ group_no: "g1", name: "项目组", mute: 0, top: 0 }],
    });
    const answerInfo = heldInfoAnswer(r);
    await signedIn(store, r, async (s) => {
      await s.manager.sync();
      const channels = s.client.channelManager;
      const fetching = channels.fetchChannelInfo(group);
      await flush();
      const end = s.switchFlag(group, "mute", true);
      end(false);
      answerInfo(groupAnswer(0, 0));
      await fetching;
      expect(channels.getChannelInfo(group)?.mute).toBe(false);
    });
  });
  it("a change another device made after the switch was answered is not undone by a list answer made before the switch that comes last", async () => {
    const { store, r } = world();
    const pinned = {
      conversations: [record("g1", 2, 5, 0, { stick: 1 })],
      groups: [{ group_no: "g1", name: "项目组", mute: 0, top: 1 }],
    };
    r.on("POST", "conversation/sync", pinned);
    r.on("GET", "channels/g1/2", groupAnswer(0, 1));
    await signedIn(store, r, async (s) => {
      await s.manager.sync();
      await s.client.channelManager.fetchChannelInfo(group);
      const conversation = () => s.manager.findConversation(group);
      // a slow list is on its way when the user unpins, and the service takes the unpin
      const answerList = heldListAnswer(r);
      const syncing = s.manager.sync();
      await flush();
      const end = s.switchFlag(group, "top", false);
      const c = conversation();
      if (c) c.extra.top = 0;
      end(true);
      // then the user pins it again on the phone: the service announces it, the page fetches
      await s.client.channelManager.fetchChannelInfo(group);
      const d = conversation();
      if (d) d.extra.top = 1;
      expect(s.client.channelManager.getChannelInfo(group)?.top).toBe(true);
      expect(storedFlags(store)).toEqual([false, true]);
      // the list made before the unpin comes last: it says pinned, as the service does now
      answerList(pinned);
      await syncing;
      await flush();
      expect(conversation()?.extra.top).toBe(1);
      expect(s.client.channelManager.getChannelInfo(group)?.top).toBe(true);
      expect(storedFlags(store)).toEqual([false, true]);
    });
  });
});

describe("a read conversation stays read", () => {
  const stored = (unread: number) => storedRow("u_bob", 1, unread);
  /** Bob's conversation stored as `row`; the service's list comes only when told. */
  const bobStored = (row: ConversationRow) => {
    const { store, r } = world();
    store.conversations.set("1_u_bob", row);
    return { store, r, answer: heldListAnswer(r) };
  };

  it("read while the server's list was on its way: the answer's older count does not come back", async () => {
    const { store, r, answer } = bobStored(stored(3));
    await signedIn(store, r, async (s) => {
      await s.manager.sync();
      expect(s.unread(bob)).toBe(3);
      s.open(bob);
      s.close();
      // the server is told of the read only when the screen closes: its list still says 3
      answer({ conversations: [record("u_bob", 1, 5, 3)] });
      await flush();
      expect(s.unread(bob)).toBe(0);
      // what comes after the read counts
      s.received(bob, 6);
      expect(s.unread(bob)).toBe(1);
    });
  });

  it("open across a reconnect: neither the stored list nor the server's raise its count", async () => {
    const { store, r, answer } = bobStored(stored(3));
    await signedIn(store, r, async (s) => {
      await s.manager.sync();
      answer({ conversations: [record("u_bob", 1, 5, 3)] });
      await flush();
      s.open(bob);
      // the link came back: the list is taken again, store first
      await s.manager.sync();
      expect(s.unread(bob)).toBe(0);
      answer({ conversations: [record("u_bob", 1, 5, 3)] });
      await flush();
      expect(s.unread(bob)).toBe(0);
    });
  });

  it("opened while the server's list was on its way with no count shown: the answer's count of what the screen showed does not come", async () => {
    // the stored count is the last server list's: the messages since are not in it
    const { store, r, answer } = bobStored({ ...stored(0), last_message_seq: 7 });
    await signedIn(store, r, async (s) => {
      await s.manager.sync();
      expect(s.unread(bob)).toBe(0);
      s.open(bob);
      s.close();
      answer({ conversations: [record("u_bob", 1, 7, 2)] });
      await flush();
      expect(s.unread(bob)).toBe(0);
      s.received(bob, 8);
      expect(s.unread(bob)).toBe(1);
    });
  });

  it("open across a reconnect: what the server's list counted and the link delivers after the close counts", async () => {
    const { store, r, answer } = bobStored(stored(0));
    await signedIn(store, r, async (s) => {
      await s.manager.sync();
      answer({ conversations: [record("u_bob", 1, 5, 0)] });
      await flush();
      s.open(bob);
      await s.manager.sync();
      // the server has two messages the link has not delivered yet
      answer({ conversations: [record("u_bob", 1, 7, 2)] });
      await flush();
      expect(s.unread(bob)).toBe(0);
      s.close();
      s.received(bob, 6);
      s.received(bob, 7);
      expect(s.unread(bob)).toBe(2);
    });
  });

  it("taken again from the store at a reconnect: a read conversation keeps its count", async () => {
    const { store, r, answer } = bobStored(stored(3));
    await signedIn(store, r, async (s) => {
      await s.manager.sync();
      answer({ conversations: [record("u_bob", 1, 5, 3)] });
      await flush();
      s.open(bob);
      s.close();
      // the link came back; a message comes while the store is read
      const syncing = s.manager.sync();
      s.received(bob, 6);
      await syncing;
      expect(s.unread(bob)).toBe(1);
      answer({ conversations: [record("u_bob", 1, 6, 1)] });
      await flush();
      expect(s.unread(bob)).toBe(1);
    });
  });

  it("a message heard while the store's list is read at sign-in adds to the stored count", async () => {
    const { store, r } = bobStored(stored(3));
    await signedIn(store, r, async (s) => {
      const syncing = s.manager.sync();
      s.received(bob, 6);
      await syncing;
      expect(s.unread(bob)).toBe(4);
    });
  });

  it("messages the server's count holds, delivered after its answer, are counted once", async () => {
    const { store, r } = world();
    r.on("POST", "conversation/sync", { conversations: [record("u_bob", 1, 7, 2)] });
    await signedIn(store, r, async (s) => {
      await s.manager.sync();
      expect(s.unread(bob)).toBe(2);
      // the reconnect burst: the two unread messages the list already counted
      s.received(bob, 6);
      s.received(bob, 7);
      expect(s.unread(bob)).toBe(2);
      s.received(bob, 8);
      expect(s.unread(bob)).toBe(3);
    });
  });
});

describe("a conversation closed while the server's list was on its way", () => {
  const cases: [string, boolean][] = [
    ["the stored list, corrected by the server", true],
    ["the server's list alone", false],
  ];
  it.each(cases)("%s: it stays closed, in the list and in the store", async (_name, withStore) => {
    const { store, r } = world();
    r.on("DELETE", "conversations/u_bob/1", {});
    if (withStore) {
      r.on("POST", "conversation/sync", {
        conversations: [record("u_bob", 1, 5, 1), record("g1", 2, 4, 0)],
      });
      const before = signIn(store, r);
      await before.manager.sync();
      before.client.destroy();
      store.saveConversation.mockClear();
    }
    const answer = heldListAnswer(r);
    await signedIn(store, r, async (s) => {
      const syncing = s.manager.sync();
      if (!withStore) {
        // nothing stored: the list is the server's answer; the conversation is there already
        s.received(bob, 5);
        await flush();
      } else {
        await syncing;
      }
      await s.provider.deleteConversation(bob);
      expect(s.manager.findConversation(bob)).toBeUndefined();
      answer({ conversations: [record("u_bob", 1, 5, 1), record("g1", 2, 4, 0)] });
      await syncing;
      await flush();
      expect(s.manager.conversations.map((c) => c.channel.channelID)).toEqual(["g1"]);
      expect([...store.conversations.keys()]).toEqual(["2_g1"]);
      expect(store.saveConversation.mock.calls.map(([c]) => c.id)).toEqual(["2_g1"]);
    });
  });

  it("a message after the close brings it back, with only what came after", async () => {
    const { store, r } = world();
    r.on("DELETE", "conversations/u_bob/1", {});
    const answer = heldListAnswer(r);
    await signedIn(store, r, async (s) => {
      s.received(bob, 5);
      const syncing = s.manager.sync();
      await flush();
      await s.provider.deleteConversation(bob);
      s.received(bob, 9);
      answer({ conversations: [record("u_bob", 1, 5, 4)] });
      await syncing;
      const back = s.manager.findConversation(bob);
      expect([back?.lastMessage?.messageSeq, back?.unread]).toEqual([9, 1]);
      // the answer's copy holds what was closed: it is not stored
      await flush();
      expect(store.conversations.has("1_u_bob")).toBe(false);
    });
  });
});
