import { afterEach, describe, expect, it, vi } from "vitest";
import { Conversation } from "../../im/managers/conversation";
import { Channel } from "../../im/model/channel";
import type { Message } from "../../im/model/message";
import { appToasts } from "../../ui/toast";
import { clearMessages, exitGroup, type RowsPage } from "./sections";

const group = new Channel("g_team", 2);
const refused = { msg: "模拟的服务错误" };

/** The page as the two actions reach it: each step recorded, the named ones refused. */
function page(refuse: string[], conversation: Conversation | undefined) {
  const steps: string[] = [];
  const step = (name: string) => async () => {
    steps.push(name);
    if (refuse.includes(name)) throw refused;
  };
  const rows = {
    channels: () => ({ exitChannel: step("exit") }),
    conversations: {
      find: () => conversation,
      clearMessages: step("clear"),
      remove: step("remove"),
      updated: (c: Conversation) => steps.push(c.lastMessage ? "row told too early" : "row told"),
    },
    messagesCleared: () => steps.push("told"),
    popToRoot: () => steps.push("pop"),
  } as unknown as RowsPage;
  const toasts: string[] = [];
  vi.spyOn(appToasts, "add").mockImplementation(({ title }) => {
    toasts.push(String(title));
    return "";
  });
  return { rows, steps, toasts };
}

function conversationWithMessage(): Conversation {
  const conversation = new Conversation();
  conversation.lastMessage = {} as Message;
  return conversation;
}

afterEach(() => vi.restoreAllMocks());

describe("删除并退出", () => {
  it.each([
    ["accepted", [], ["exit", "remove", "pop"], []],
    ["the leave refused: the conversation stays", ["exit"], ["exit"], ["模拟的服务错误"]],
    [
      "the conversation not dropped: still back",
      ["remove"],
      ["exit", "remove", "pop"],
      ["模拟的服务错误"],
    ],
  ])("%s", async (_name, refuse, steps, toasts) => {
    const run = page(refuse, undefined);
    await exitGroup(run.rows, group);
    expect(run.steps).toEqual(steps);
    expect(run.toasts).toEqual(toasts);
  });
});

describe("清空聊天记录", () => {
  it("accepted: the last message goes, then the list's row and the open conversation are told", async () => {
    const conversation = conversationWithMessage();
    const run = page([], conversation);
    await clearMessages(run.rows, group);
    expect(run.steps).toEqual(["clear", "row told", "told"]);
    expect(conversation.lastMessage).toBeUndefined();
  });

  it("refused: the message is shown and the conversation keeps its last message", async () => {
    const conversation = conversationWithMessage();
    const run = page(["clear"], conversation);
    await clearMessages(run.rows, group);
    expect(run.steps).toEqual(["clear"]);
    expect(run.toasts).toEqual(["模拟的服务错误"]);
    expect(conversation.lastMessage).toBeDefined();
  });

  it("no conversation: nothing to clear", async () => {
    const run = page([], undefined);
    await clearMessages(run.rows, group);
    expect(run.steps).toEqual([]);
  });
});
