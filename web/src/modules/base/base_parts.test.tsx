import { describe, expect, it } from "vitest";
import type { ConversationContext } from "../../chat/screen/conversation_context";
import { MessageManager } from "../../core/message_manager";
import { Channel } from "../../im/model/channel";
import { baseCellKind, installCellFactory } from "./cells";
import { baseToolbars } from "./toolbars";

describe("cell factory", () => {
  it.each([
    [1, "text"],
    [2, "image"],
    [3, "gif"],
    [4, "voice"],
    [5, "video"],
    [6, "location"],
    [7, "card"],
    [11, "mergeForward"],
    [12, "lottieSticker"],
    [13, "lottieSticker"],
    [16, "joinOrganization"],
    [20, "screenshot"],
    [-2, "typing"],
    [98, "signalError"],
    [101, "game"],
    [21000, "approval"],
    [1009, "approval"],
    [1000, "system"],
    [1500, "system"],
    [2000, "system"],
    [8, undefined],
    [9, undefined],
    [2001, undefined],
    [999, undefined],
  ])("type %i → %s", (type, kind) => {
    expect(baseCellKind(type)).toBe(kind);
  });

  it("types without a row fall to the unknown cell registered for 0", () => {
    const manager = new MessageManager();
    const Text = () => null;
    const Unknown = Symbol("unknown");
    installCellFactory(manager, (kind) => (kind === "text" ? Text : undefined));
    expect(manager.getCell(1)).toBe(Text);
    expect(manager.getCell(8)).toBe(manager.getCell(0));
    expect(manager.getCell(0)).not.toBe(Unknown);
  });
});

describe("toolbars", () => {
  const toolbars = baseToolbars({
    invoke: async () => null,
    emoji: {} as never,
  });
  const context = (type: number) =>
    ({ channel: () => new Channel("x", type) }) as unknown as ConversationContext;

  it("emoji, mention, screen clip, image, then group live last; no at-sign in one-to-one chats", () => {
    expect(toolbars.map((t) => [t.sid, t.sort])).toEqual([
      ["chattoolbar.emoji", 0],
      ["chattoolbar.mention", 0],
      ["chattoolbar.screenshot", 0],
      ["chattoolbar.image", 0],
      ["chattoolbar.grouplive", 10],
    ]);
    const mention = toolbars[1];
    if (!mention) throw new Error("no mention toolbar");
    expect(mention.render(context(1))).toBeUndefined();
    expect(mention.render(context(2))).toBeTruthy();
  });
});
