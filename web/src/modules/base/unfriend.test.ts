import { describe, expect, it, vi } from "vitest";
import { Conversation } from "../../im/managers/conversation";
import { Channel } from "../../im/model/channel";
import { unfriend, type UnfriendDeps } from "./user_info_sections";

function world(options: { conversation: boolean; deleteFails?: boolean; offsetFails?: boolean }) {
  const steps: string[] = [];
  const channel = new Channel("u2", 1);
  const conversation = options.conversation ? new Conversation() : undefined;
  if (conversation) conversation.channel = channel;
  const deps: UnfriendDeps = {
    deleteFriend: vi.fn(async () => {
      steps.push("delete friend");
      if (options.deleteFails) throw new Error("refused");
    }),
    findConversation: (c) => (conversation && c.isEqual(channel) ? conversation : undefined),
    clearOffset: vi.fn(async (c: Conversation) => {
      steps.push(`offset ${c.channel.channelID}`);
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

describe("unfriending", () => {
  it.each([
    {
      name: "with a conversation: the service's offset and the stored messages go before the row",
      conversation: true,
      offsetFails: false,
      steps: ["delete friend", "offset u2", "stored u2", "remove u2", "clear open u2", "fetch u2"],
    },
    {
      name: "a refused offset still empties the store",
      conversation: true,
      offsetFails: true,
      steps: ["delete friend", "offset u2", "stored u2", "remove u2", "clear open u2", "fetch u2"],
    },
    {
      name: "without a conversation there is nothing to clear",
      conversation: false,
      offsetFails: false,
      steps: ["delete friend", "clear open u2", "fetch u2"],
    },
  ])("$name", async ({ conversation, offsetFails, steps }) => {
    const w = world({ conversation, offsetFails });
    expect(await unfriend(w.deps, "u2")).toBe(true);
    expect(w.steps).toEqual(steps);
    expect(w.deps.report).not.toHaveBeenCalled();
  });

  it("a refused unfriending is reported and keeps the history", async () => {
    const w = world({ conversation: true, deleteFails: true });
    expect(await unfriend(w.deps, "u2")).toBe(false);
    expect(w.steps).toEqual(["delete friend"]);
    expect(w.deps.report).toHaveBeenCalledOnce();
  });
});
