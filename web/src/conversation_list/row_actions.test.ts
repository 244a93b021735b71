import { describe, expect, it } from "vitest";
import { APIError } from "../api/api_error";
import { Channel } from "../im/model/channel";
import { menuItems } from "./menu_items";
import { rowActions, type RowActionDeps } from "./row_actions";
import { conversation, FakeChatPort } from "./testing/fake_chat_port";

function setup(del: RowActionDeps["deleteConversation"] = async () => {}) {
  const log: string[] = [];
  const port = new FakeChatPort();
  const actions = rowActions({
    settings: {
      top: async (on, channel) => void log.push(`top ${on} ${channel.getChannelKey()}`),
      mute: async (on, channel) => void log.push(`mute ${on} ${channel.getChannelKey()}`),
    },
    deleteConversation: del,
    toast: (type, text) => log.push(`${type} ${text}`),
  });
  return { log, port, actions };
}

describe("row actions", () => {
  it("toggle pin and mute from the channel's information; nothing while it is unknown", async () => {
    const { log, port, actions } = setup();
    port.info(new Channel("g1", 2), { top: true });
    const wrap = port.wrap(conversation(port, { id: "g1", type: 2 }));
    await actions.toggleTop(wrap);
    await actions.toggleMute(wrap);
    await actions.toggleTop(port.wrap(conversation(port, { id: "nobody" })));
    expect(log).toEqual(["top false g1-2", "mute true g1-2"]);
  });

  it.each([
    ["pinned by its information", { top: true }, undefined, "取消置顶", false],
    ["pinned by its extra only", { top: false }, 1, "取消置顶", false],
    ["not pinned", { top: false }, 0, "置顶", true],
  ])(
    "%s: the label and the toggle read the pin alike",
    async (_name, info, extraTop, label, to) => {
      const { log, port, actions } = setup();
      port.info(new Channel("g1", 2), info);
      const wrap = port.wrap(conversation(port, { id: "g1", type: 2, extraTop }));
      const item = menuItems(wrap, actions, () => {}).find(
        (i) => i !== "separator" && i.id === "top",
      );
      expect(item !== "separator" && item?.title).toBe(label);
      await actions.toggleTop(wrap);
      expect(log).toEqual([`top ${to} g1-2`]);
    },
  );

  it("a failed close shows the service's message or 删除会话失败", async () => {
    const errors = [new APIError(500, "会话不存在"), new Error("offline")];
    const { log, actions } = setup(async () => {
      throw errors.shift();
    });
    await actions.close(new Channel("u1", 1));
    await actions.close(new Channel("u1", 1));
    expect(log).toEqual(["error 会话不存在", "error 删除会话失败"]);
  });
});
