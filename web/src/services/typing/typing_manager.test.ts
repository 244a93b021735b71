import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { Channel } from "../../im/model/channel";
import { MessageContentTypeConst } from "../../im/model/content_type";
import { TypingManager } from "./typing_manager";

const group = new Channel("g1", 2);

describe("TypingManager", () => {
  let manager: TypingManager;
  let events: [string, boolean][];

  beforeEach(() => {
    vi.useFakeTimers();
    manager = new TypingManager(
      () => "me",
      () => 1_700_000_000_500,
    );
    events = [];
    manager.addTypingListener((channel, typing) => events.push([channel.getChannelKey(), typing]));
  });
  afterEach(() => vi.useRealTimers());

  it("drops a record 8 s after the last typing command, keeping one indicator", () => {
    manager.addTyping(group, "u1", "Ann");
    vi.advanceTimersByTime(7000);
    manager.addTyping(group, "u1", "Renamed");
    vi.advanceTimersByTime(7999);
    expect(manager.getTyping(group)).toEqual({ fromUID: "u1", fromName: "Ann" });
    expect(events).toEqual([["g1-2", true]]);
    vi.advanceTimersByTime(1);
    expect(manager.hasTyping(group)).toBe(false);
    expect(events).toEqual([
      ["g1-2", true],
      ["g1-2", false],
    ]);
  });

  it("ignores the signed-in user's own typing", () => {
    manager.addTyping(group, "me", "Me");
    expect(manager.hasTyping(group)).toBe(false);
    expect(events).toEqual([]);
  });

  it("a message in the channel ends the indicator at once, and its timer with it", () => {
    manager.addTyping(group, "u1", "Ann");
    manager.removeTyping(group);
    expect(manager.hasTyping(group)).toBe(false);
    vi.advanceTimersByTime(10_000);
    expect(events).toEqual([
      ["g1-2", true],
      ["g1-2", false],
    ]);
  });

  it("tells the listeners on removal even without a record", () => {
    manager.removeTyping(group);
    expect(events).toEqual([["g1-2", false]]);
  });

  it("builds the pseudo-message of the typer", () => {
    expect(manager.getFakeTypingMessage(group)).toBeUndefined();
    manager.addTyping(group, "u1", "Ann");
    const message = manager.getFakeTypingMessage(group);
    if (!message) throw new Error("no typing message");
    expect(message.clientMsgNo).toBe("u1");
    expect(message.fromUID).toBe("u1");
    expect(message.timestamp).toBe(1_700_000_000.5);
    expect(message.channel.isEqual(group)).toBe(true);
    expect(message.contentType).toBe(MessageContentTypeConst.typing);
  });
});
