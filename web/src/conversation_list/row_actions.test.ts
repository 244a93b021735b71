import { describe, expect, it } from "vitest";
import { APIError } from "../api/api_error";
import { Channel } from "../im/model/channel";
import { rowActions, type RowActionDeps } from "./row_actions";
import { conversation, FakeChatPort } from "./testing/fake_chat_port";

function setup(
  put: RowActionDeps["put"],
  del: RowActionDeps["deleteConversation"] = async () => {},
) {
  const log: string[] = [];
  const port = new FakeChatPort();
  const actions = rowActions({
    put: async (path, body) => {
      log.push(`PUT ${path} ${JSON.stringify(body)}`);
      return put(path, body);
    },
    notifyChannelInfo: (info) => log.push(`info top=${info.top} mute=${info.mute}`),
    deleteConversation: del,
    toast: (type, text) => log.push(`${type} ${text}`),
  });
  return { log, port, actions };
}

describe("row actions", () => {
  it("pins a group at once, then tells the service", async () => {
    const { log, port, actions } = setup(async () => ({}));
    port.info(new Channel("g1", 2));
    await actions.toggleTop(port.wrap(conversation(port, { id: "g1", type: 2 })));
    expect(log).toEqual(["info top=true mute=false", 'PUT groups/g1/setting {"top":1}']);
  });

  it.each([
    { name: "the service's message", error: new APIError(400, "无权限"), toast: "error 无权限" },
    { name: "a fallback", error: new Error("offline"), toast: "error 设置失败" },
  ])("a refused mute is undone and shows $name", async ({ error, toast }) => {
    const { log, port, actions } = setup(async () => {
      throw error;
    });
    const info = port.info(new Channel("u1", 1));
    await actions.toggleMute(port.wrap(conversation(port, { id: "u1" })));
    expect(info.mute).toBe(false);
    expect(log).toEqual([
      "info top=false mute=true",
      'PUT users/u1/setting {"mute":1}',
      "info top=false mute=false",
      toast,
    ]);
  });

  it("does nothing without channel information or for other channel types", async () => {
    const { log, port, actions } = setup(async () => ({}));
    await actions.toggleTop(port.wrap(conversation(port, { id: "nobody" })));
    port.info(new Channel("cs1", 3));
    await actions.toggleTop(port.wrap(conversation(port, { id: "cs1", type: 3 })));
    expect(log).toEqual([]);
  });

  it("a failed close shows the service's message or 删除会话失败", async () => {
    const errors = [new APIError(500, "会话不存在"), new Error("offline")];
    const { log, actions } = setup(
      async () => ({}),
      async () => {
        throw errors.shift();
      },
    );
    await actions.close(new Channel("u1", 1));
    await actions.close(new Channel("u1", 1));
    expect(log).toEqual(["error 会话不存在", "error 删除会话失败"]);
  });
});
