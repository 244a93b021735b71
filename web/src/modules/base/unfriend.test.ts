import { describe, expect, it, vi } from "vitest";
import { Conversation } from "../../im/managers/conversation";
import { Channel } from "../../im/model/channel";
import { Message } from "../../im/model/message";
import { unfriend, type UnfriendDeps } from "./user_info_sections";

interface World {
  /** The conversation's last message's sequence; no conversation when absent. */
  conversationSeq?: number;
  /** The store's last sequence; the read fails when "fails". */
  storedSeq?: number | "fails";
  deleteFails?: boolean;
  offsetFails?: boolean;
}

function world(options: World) {
  const steps: string[] = [];
  const channel = new Channel("u2", 1);
  let conversation: Conversation | undefined;
  if (options.conversationSeq !== undefined) {
    conversation = new Conversation();
    conversation.channel = channel;
    const last = new Message();
    last.messageSeq = options.conversationSeq;
    conversation.lastMessage = last;
  }
  const deps: UnfriendDeps = {
    deleteFriend: vi.fn(async () => {
      steps.push("delete friend");
      if (options.deleteFails) throw new Error("refused");
    }),
    findConversation: (c) => (conversation && c.isEqual(channel) ? conversation : undefined),
    storedLastSeq: async () => {
      if (options.storedSeq === "fails") throw new Error("no store");
      return options.storedSeq ?? 0;
    },
    clearOffset: vi.fn(async (c: Channel, seq: number) => {
      steps.push(`offset ${c.channelID} at ${seq}`);
      if (options.offsetFails) throw new Error("offline");
    }),
    deleteStoredMessages: vi.fn(async (c: Channel) => {
      steps.push(`stored ${c.channelID}`);
    }),
    removeConversation: (c) => steps.push(`remove ${c.channelID}`),
    clearChannelMessages: (c) => steps.push(`clear open ${c.channelID}`),
    fetchChannelInfo: (c) => steps.push(`fetch ${c.channelID}`),
    report: vi.fn(),
  };
  return { deps, steps };
}

const cleared = (seq: number) => [
  "delete friend",
  `offset u2 at ${seq}`,
  "stored u2",
  "remove u2",
  "clear open u2",
  "fetch u2",
];

describe("unfriending", () => {
  it.each<{ name: string; world: World; steps: string[] }>([
    {
      name: "the service's offset at the last message, then the stored messages, before the row",
      world: { conversationSeq: 57, storedSeq: 50 },
      steps: cleared(57),
    },
    {
      name: "a last message without sequence (sent elsewhere): the offset at the store's last",
      world: { conversationSeq: 0, storedSeq: 57 },
      steps: cleared(57),
    },
    {
      name: "the store unreadable: the offset at the conversation's last",
      world: { conversationSeq: 57, storedSeq: "fails" },
      steps: cleared(57),
    },
    {
      name: "no conversation but stored messages: they are cleared on both sides",
      world: { storedSeq: 57 },
      steps: ["delete friend", "offset u2 at 57", "stored u2", "clear open u2", "fetch u2"],
    },
    {
      name: "without a conversation or stored messages there is nothing to clear",
      world: {},
      steps: ["delete friend", "clear open u2", "fetch u2"],
    },
  ])("$name", async ({ world: options, steps }) => {
    const w = world(options);
    expect(await unfriend(w.deps, "u2")).toBe(true);
    expect(w.steps).toEqual(steps);
    expect(w.deps.report).not.toHaveBeenCalled();
  });

  it("a refused offset is reported and keeps the history on this device as on the service", async () => {
    const w = world({ conversationSeq: 57, offsetFails: true });
    expect(await unfriend(w.deps, "u2")).toBe(true);
    expect(w.steps).toEqual(["delete friend", "offset u2 at 57", "fetch u2"]);
    expect(w.deps.report).toHaveBeenCalledExactlyOnceWith(new Error("offline"), "清空聊天记录失败");
  });

  it("a refused unfriending is reported and keeps the history", async () => {
    const w = world({ conversationSeq: 57, deleteFails: true });
    expect(await unfriend(w.deps, "u2")).toBe(false);
    expect(w.steps).toEqual(["delete friend"]);
    expect(w.deps.report).toHaveBeenCalledOnce();
  });
});
