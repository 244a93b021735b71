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
function signIn(store: Store, r: FakeRest, appPort: AppPort = app) {
  const {
    client,
    conversations: provider,
    callbacks,
  } = signedInClient({ rest: r, store, app: appPort });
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

/** The POST conversation/sync requests out, each answered (or refused) when told, in any order. */
function listRequests(r: FakeRest) {
  const out: { resolve: (body: unknown) => void; reject: (error: Error) => void }[] = [];
  r.on(
    "POST",
    "conversation/sync",
    () => new Promise((resolve, reject) => out.push({ resolve, reject })),
  );
  return out;
}

const carol = new Channel("u_carol", 1);
const lastText = (s: Session, channel: Channel) => {
  const last = s.manager.findConversation(channel)?.lastMessage;
  return [(last?.content as MessageText | undefined)?.content, last?.timestamp];
};

describe("unread badges under crossing list answers", () => {
  it("two list requests out at once, answered out of order: the older answer leaves the newer count", async () => {
    const { store, r } = world();
    store.conversations.set("1_u_bob", storedRow("u_bob", 1, 0));
    const requests = listRequests(r);
    await signedIn(store, r, async (s) => {
      // two Connected within one round trip: two lists taken, two service lists asked for
      await s.manager.sync();
      await s.manager.sync();
      expect(requests).toHaveLength(2);
      // the newer answer has the four messages that came while the link was down
      requests[1]?.resolve({ conversations: [record("u_bob", 1, 9, 4)] });
      await flush();
      expect(s.unread(bob)).toBe(4);
      requests[0]?.resolve({ conversations: [record("u_bob", 1, 5, 0)] });
      await flush();
      expect(s.unread(bob)).toBe(4);
      expect(lastText(s, bob)).toEqual(["m9", 109]);
      // the link then delivers the four the answer counted
      for (const seq of [6, 7, 8, 9]) s.received(bob, seq);
      expect(s.unread(bob)).toBe(4);
    });
  });

  it("read on screen and closed while a list answer made during the reading is out: the answer's count does not come back", async () => {
    const { store, r } = world();
    store.conversations.set("1_u_bob", storedRow("u_bob", 1, 3));
    const requests = listRequests(r);
    await signedIn(store, r, async (s) => {
      await s.manager.sync();
      requests.shift()?.resolve({ conversations: [record("u_bob", 1, 5, 3)] });
      await flush();
      s.open(bob);
      s.received(bob, 6);
      // a reconnect while Bob's conversation is on screen
      await s.manager.sync();
      s.close();
      // made while the screen was open: the service hears of the read only after the close
      requests.shift()?.resolve({ conversations: [record("u_bob", 1, 6, 4)] });
      await flush();
      expect(s.unread(bob)).toBe(0);
      s.received(bob, 7);
      expect(s.unread(bob)).toBe(1);
    });
  });

  it("taken again from the store at a reconnect: the newest message keeps its text and time", async () => {
    const { store, r } = world();
    store.conversations.set("1_u_bob", storedRow("u_bob", 1, 0));
    const requests = listRequests(r);
    await signedIn(store, r, async (s) => {
      await s.manager.sync();
      requests.shift()?.resolve({ conversations: [record("u_bob", 1, 5, 0)] });
      await flush();
      s.received(bob, 6);
      // saving message 6 moved the stored row's sequence, not its text or time
      const row = store.conversations.get("1_u_bob");
      if (row) row.last_message_seq = 6;
      await s.manager.sync();
      expect(lastText(s, bob)).toEqual(["m6", 106]);
    });
  });

  it("a conversation first heard this session stays, with its count, while the store's list is taken again", async () => {
    const { store, r } = world();
    store.conversations.set("1_u_bob", storedRow("u_bob", 1, 0));
    const requests = listRequests(r);
    await signedIn(store, r, async (s) => {
      await s.manager.sync();
      requests.shift()?.resolve({ conversations: [record("u_bob", 1, 5, 0)] });
      await flush();
      s.received(carol, 3);
      s.received(carol, 4);
      // the store has no row of Carol's yet (only a service list writes one)
      await s.manager.sync();
      expect(s.unread(carol)).toBe(2);
      requests.shift()?.resolve({
        conversations: [record("u_carol", 1, 4, 2), record("u_bob", 1, 5, 0)],
      });
      await flush();
      expect(s.unread(carol)).toBe(2);
    });
  });

  it.each([
    ["stored before", true],
    ["first heard this session", false],
  ])(
    "open across a reconnect (%s): the list keeps the screen's object, and no badge",
    async (_name, stored) => {
      const { store, r } = world();
      if (stored) store.conversations.set("1_u_carol", storedRow("u_carol", 1, 0));
      store.conversations.set("1_u_bob", storedRow("u_bob", 1, 0));
      const requests = listRequests(r);
      await signedIn(store, r, async (s) => {
        await s.manager.sync();
        const first = [record("u_bob", 1, 5, 0)];
        if (stored) first.push(record("u_carol", 1, 5, 0));
        requests.shift()?.resolve({ conversations: first });
        await flush();
        s.received(carol, 6);
        s.open(carol);
        const onScreen = s.manager.openConversation;
        await s.manager.sync();
        expect(s.manager.findConversation(carol)).toBe(onScreen);
        // the service has not heard of the read: the screen is still open
        requests.shift()?.resolve({
          conversations: [record("u_carol", 1, 6, 1), record("u_bob", 1, 5, 0)],
        });
        await flush();
        expect(s.manager.findConversation(carol)).toBe(onScreen);
        expect(s.unread(carol)).toBe(0);
      });
    },
  );
});

describe("a conversation closed on another device", () => {
  /** Bob's and the group's conversations stored and listed by the service on a first sign-in. */
  async function bothListed() {
    const { store, r } = world();
    r.on("POST", "conversation/sync", {
      conversations: [record("u_bob", 1, 5, 1), record("g1", 2, 4, 0)],
    });
    const first = signIn(store, r);
    await first.manager.sync();
    await flush();
    first.client.destroy();
    expect([...store.conversations.keys()].sort()).toEqual(["1_u_bob", "2_g1"]);
    return { store, r };
  }
  const shown = (s: Session) => s.manager.conversations.map((c) => c.channel.channelID).sort();

  it("told by the service's command: it leaves the list and the store, and no reconnect brings it back", async () => {
    const { store, r } = await bothListed();
    const requests = listRequests(r);
    await signedIn(store, r, async (s) => {
      await s.manager.sync();
      requests.shift()?.resolve({
        conversations: [record("u_bob", 1, 5, 1), record("g1", 2, 4, 0)],
      });
      await flush();
      s.provider.conversationClosedElsewhere(bob);
      await flush();
      expect(shown(s)).toEqual(["g1"]);
      expect([...store.conversations.keys()]).toEqual(["2_g1"]);
      // the link drops and comes back: the store's list first, then the service's
      await s.manager.sync();
      expect(shown(s)).toEqual(["g1"]);
      requests.shift()?.resolve({ conversations: [record("g1", 2, 4, 0)] });
      await flush();
      expect(shown(s)).toEqual(["g1"]);
    });
  });

  it("told while the lists are on their way: neither the store's read before nor the service's made before brings it back", async () => {
    const { store, r } = await bothListed();
    const requests = listRequests(r);
    await signedIn(store, r, async (s) => {
      // while the store's list is read
      const syncing = s.manager.sync();
      s.provider.conversationClosedElsewhere(bob);
      await syncing;
      expect(shown(s)).toEqual(["g1"]);
      requests.shift()?.resolve({ conversations: [record("g1", 2, 4, 0)] });
      await flush();
      // while the service's list is out (a reconnect), made before the close
      await s.manager.sync();
      expect(shown(s)).toEqual(["g1"]);
      store.conversations.set("1_u_bob", storedRow("u_bob", 1, 1));
      await s.manager.sync();
      s.provider.conversationClosedElsewhere(bob);
      requests.shift()?.resolve({
        conversations: [record("u_bob", 1, 5, 1), record("g1", 2, 4, 0)],
      });
      requests.shift()?.resolve({
        conversations: [record("u_bob", 1, 5, 1), record("g1", 2, 4, 0)],
      });
      await flush();
      expect(shown(s)).toEqual(["g1"]);
      expect([...store.conversations.keys()]).toEqual(["2_g1"]);
    });
  });

  it("closed while this device was away: the service's list without it drops it from the list and the store", async () => {
    const { store, r } = await bothListed();
    r.on("POST", "conversation/sync", { conversations: [record("g1", 2, 4, 0)] });
    await signedIn(store, r, async (s) => {
      await s.manager.sync();
      // the store's list shows it until the service answers
      await flush();
      expect(shown(s)).toEqual(["g1"]);
      expect([...store.conversations.keys()]).toEqual(["2_g1"]);
    });
    // nor does the next sign-in bring it back from the store
    await signedIn(store, r, async (s) => {
      await s.manager.sync();
      expect(shown(s)).toEqual(["g1"]);
    });
  });

  // What happens to Bob's conversation while a service list without it is on its way: each
  // keeps it in the list and the store.
  const keptCases: [string, (s: Session) => void, (body: unknown) => unknown][] = [
    ["a message arrives", (s) => s.received(bob, 6), (b) => b],
    ["it is opened", (s) => s.open(bob), (b) => b],
    ["it is opened and closed", (s) => (s.open(bob), s.close()), (b) => b],
    [
      "it is opened locally (a contact's 发消息)",
      (s) => s.manager.createEmptyConversation(bob),
      (b) => b,
    ],
    ["the answer is empty", () => {}, () => ""],
    ["the answer has no list", () => {}, () => ({ users: [] })],
    [
      "another user signed in meanwhile",
      (s) => {
        s.client.config.uid = "someone-else";
      },
      (b) => b,
    ],
  ];
  it.each(keptCases)("%s: it stays", async (_name, meanwhile, answerOf) => {
    const { store, r } = await bothListed();
    const requests = listRequests(r);
    await signedIn(store, r, async (s) => {
      await s.manager.sync();
      meanwhile(s);
      requests.shift()?.resolve(answerOf({ conversations: [record("g1", 2, 4, 0)] }));
      await flush();
      expect(shown(s)).toEqual(["g1", "u_bob"]);
      expect([...store.conversations.keys()].sort()).toEqual(["1_u_bob", "2_g1"]);
    });
  });

  it("a failed service list drops nothing", async () => {
    const { store, r } = await bothListed();
    const requests = listRequests(r);
    await signedIn(store, r, async (s) => {
      await s.manager.sync();
      requests.shift()?.reject(new Error("服务错误"));
      await flush();
      expect(shown(s)).toEqual(["g1", "u_bob"]);
      expect(store.deleteConversation).not.toHaveBeenCalled();
    });
  });

  it("a send of this device the service may not have yet keeps it", async () => {
    const { store, r } = await bothListed();
    const requests = listRequests(r);
    await signedIn(store, r, async (s) => {
      const send = new Message();
      send.channel = bob;
      send.fromUID = "me";
      send.clientMsgNo = "c1";
      send.timestamp = 200;
      send.content = new MessageText("离线时发的");
      s.manager.onMessage(send);
      await s.manager.sync();
      requests.shift()?.resolve({ conversations: [record("g1", 2, 4, 0)] });
      await flush();
      expect(shown(s)).toEqual(["g1", "u_bob"]);
    });
  });

  it.each([
    ["a contact's chat (发消息)", carol],
    ["a saved group (保存的群)", new Channel("g2", 2)],
  ])(
    "%s opened and left before the list was asked for, no message in it yet, stays (the service never had it)",
    async (_name, channel) => {
      const { store, r } = await bothListed();
      const requests = listRequests(r);
      await signedIn(store, r, async (s) => {
        await s.manager.sync();
        requests.shift()?.resolve({
          conversations: [record("u_bob", 1, 5, 1), record("g1", 2, 4, 0)],
        });
        await flush();
        s.manager.openConversation = s.manager.createEmptyConversation(channel);
        s.close();
        // a link drop: the lists again, the service's without it
        await s.manager.sync();
        requests.shift()?.resolve({
          conversations: [record("u_bob", 1, 5, 1), record("g1", 2, 4, 0)],
        });
        await flush();
        expect(s.manager.findConversation(channel)).toBeDefined();
        expect(store.deleteConversation).not.toHaveBeenCalled();
      });
    },
  );

  it("a live room heard before the list was asked for stays (the service lists none)", async () => {
    const { store, r } = await bothListed();
    const requests = listRequests(r);
    const room = new Channel("room1", 9);
    await signedIn(store, r, async (s) => {
      await s.manager.sync();
      requests.shift()?.resolve({ conversations: [record("g1", 2, 4, 0)] });
      await flush();
      s.received(room, 1);
      await s.manager.sync();
      requests.shift()?.resolve({ conversations: [record("g1", 2, 4, 0)] });
      await flush();
      expect(s.manager.findConversation(room)).toBeDefined();
      expect(store.deleteConversation.mock.calls).toEqual([["1_u_bob"]]);
    });
  });

  it("two service lists answered in order, the older without it, the newer with it: the newer one's stands", async () => {
    const { store, r } = await bothListed();
    const requests = listRequests(r);
    await signedIn(store, r, async (s) => {
      await s.manager.sync();
      await s.manager.sync();
      // closed elsewhere when the first was made; Bob wrote before the second (the link has not
      // delivered it yet)
      requests[0]?.resolve({ conversations: [record("g1", 2, 4, 0)] });
      await flush();
      expect(shown(s)).toEqual(["g1"]);
      requests[1]?.resolve({
        conversations: [record("u_bob", 1, 6, 1), record("g1", 2, 4, 0)],
      });
      await flush();
      expect(shown(s)).toEqual(["g1", "u_bob"]);
      expect(s.unread(bob)).toBe(1);
      expect(store.conversations.get("1_u_bob")?.last_message_seq).toBe(6);
    });
  });

  it("the store's list read while a service list drops it does not bring it back", async () => {
    const { store, r } = await bothListed();
    const requests = listRequests(r);
    await signedIn(store, r, async (s) => {
      await s.manager.sync();
      // a reconnect: the store is read (the row still there) while the first service list lands
      const rows = [...store.conversations.values()];
      let read: (() => void) | undefined;
      store.getAllConversations = () => new Promise((resolve) => (read = () => resolve(rows)));
      const syncing = s.manager.sync();
      await flush();
      requests.shift()?.resolve({ conversations: [record("g1", 2, 4, 0)] });
      await flush();
      read?.();
      await syncing;
      expect(shown(s)).toEqual(["g1"]);
    });
  });

  it("two service lists answered out of order: the older one does not drop what the newer one listed", async () => {
    const { store, r } = await bothListed();
    const requests = listRequests(r);
    await signedIn(store, r, async (s) => {
      await s.manager.sync();
      await s.manager.sync();
      // Carol wrote between the two requests; the link has not delivered it yet
      requests[1]?.resolve({
        conversations: [
          record("u_carol", 1, 1, 1),
          record("u_bob", 1, 5, 1),
          record("g1", 2, 4, 0),
        ],
      });
      await flush();
      requests[0]?.resolve({
        conversations: [record("u_bob", 1, 5, 1), record("g1", 2, 4, 0)],
      });
      await flush();
      expect(shown(s)).toEqual(["g1", "u_bob", "u_carol"]);
      expect(s.unread(carol)).toBe(1);
      expect(store.deleteConversation).not.toHaveBeenCalled();
    });
  });
});

describe("outside the desktop program, each list is the service's alone", () => {
  const browser: AppPort = { ...app, isDesktop: () => false };
  it.each([
    [
      "a list without Bob's conversation drops it",
      { conversations: [record("g1", 2, 4, 0)] },
      ["g1"],
    ],
    ["an empty answer drops nothing", "", ["g1", "u_bob"]],
  ])("%s", async (_name, second, left) => {
    const { store, r } = world();
    const requests = listRequests(r);
    const s = signIn(store, r, browser);
    try {
      const first = s.manager.sync();
      requests
        .shift()
        ?.resolve({ conversations: [record("u_bob", 1, 5, 1), record("g1", 2, 4, 0)] });
      await first;
      const again = s.manager.sync();
      requests.shift()?.resolve(second);
      await again;
      expect(s.manager.conversations.map((c) => c.channel.channelID).sort()).toEqual(left);
    } finally {
      s.client.destroy();
    }
  });
});

describe("a read elsewhere beside answers of the list", () => {
  it("two list requests out at once, read elsewhere between them: the older answer at the same last message does not bring the count back", async () => {
    const { store, r } = world();
    store.conversations.set("1_u_bob", { ...storedRow("u_bob", 1, 3), last_message_seq: 9 });
    const requests = listRequests(r);
    await signedIn(store, r, async (s) => {
      await s.manager.sync();
      await s.manager.sync();
      expect(s.unread(bob)).toBe(3);
      // the user read Bob's three on the phone between the two: the command did not reach a link
      requests[1]?.resolve({ conversations: [record("u_bob", 1, 9, 0)] });
      await flush();
      expect(s.unread(bob)).toBe(0);
      requests[0]?.resolve({ conversations: [record("u_bob", 1, 9, 3)] });
      await flush();
      expect(s.unread(bob)).toBe(0);
    });
  });

  it("read on another device, whose newest message was deleted there, while this one was away: the service's list clears the badge", async () => {
    const { store, r } = world();
    const requests = listRequests(r);
    await signedIn(store, r, async (s) => {
      const first = s.manager.sync();
      await flush();
      requests.shift()?.resolve({ conversations: [record("u_bob", 1, 9, 2)] });
      await first;
      expect(s.unread(bob)).toBe(2);
      // away: on the phone the user reads Bob's two and deletes the newest; back, the lists again
      await s.manager.sync();
      requests.shift()?.resolve({ conversations: [record("u_bob", 1, 8, 0)] });
      await flush();
      expect(s.unread(bob)).toBe(0);
      // what comes next counts from there
      s.received(bob, 10);
      expect(s.unread(bob)).toBe(1);
    });
  });
});
