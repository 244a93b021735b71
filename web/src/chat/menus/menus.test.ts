import { describe, expect, it, vi } from "vitest";
import { ChannelInfo } from "../../im/managers/channel_info";
import type { ConversationContext } from "../screen/conversation_context";
import { avatarMenuItems } from "./avatar_menu";
import { menuPosition } from "./placement";
import { canRevoke, revokeWindow, type RevokeCase } from "./revoke_rule";

const base: RevokeCase = {
  messageID: "100",
  timestamp: 1000,
  sentBySelf: true,
  channelType: 1,
  myRole: undefined,
  now: 1000,
  revokeSecond: 120,
};

describe("revoke rule", () => {
  it.each<[string, Partial<RevokeCase>, boolean]>([
    ["own message, just sent", {}, true],
    ["still sending: no server id", { messageID: "" }, false],
    ["60 s old with the service's 120 s", { now: 1060 }, true],
    ["61 s old with the service's 120 s", { now: 1061 }, false],
    ["30 s window: 30 s old", { revokeSecond: 30, now: 1030 }, true],
    ["30 s window: 31 s old", { revokeSecond: 30, now: 1031 }, false],
    ["service gives 0: 60 s", { revokeSecond: 0, now: 1060 }, true],
    ["service gives -5: 60 s", { revokeSecond: -5, now: 1061 }, false],
    ["someone else's, person chat", { sentBySelf: false }, false],
    [
      "someone else's, group, plain member",
      { sentBySelf: false, channelType: 2, myRole: 0 },
      false,
    ],
    ["someone else's, group, owner", { sentBySelf: false, channelType: 2, myRole: 1 }, true],
    ["someone else's, group, manager", { sentBySelf: false, channelType: 2, myRole: 2 }, true],
    [
      "someone else's, group, owner, too old",
      { sentBySelf: false, channelType: 2, myRole: 1, now: 1061 },
      false,
    ],
    ["own, group, plain member", { channelType: 2, myRole: 0 }, true],
  ])("%s", (_case, over, allowed) => {
    expect(canRevoke({ ...base, ...over })).toBe(allowed);
  });

  it("the window is capped at 60", () => {
    expect([120, 60, 30, 0, -1].map(revokeWindow)).toEqual([60, 60, 30, 60, 60]);
  });
});

describe("menu placement", () => {
  const viewport = { width: 800, height: 600 };
  const menu = { width: 120, height: 200 };
  it.each([
    ["below and right of the mouse", { x: 100, y: 100 }, { left: 100, top: 100 }],
    ["above when it would pass the bottom", { x: 100, y: 500 }, { left: 100, top: 300 }],
    ["pulled in 4 px from the right edge", { x: 750, y: 100 }, { left: 676, top: 100 }],
  ])("%s", (_case, anchor, expected) => {
    expect(menuPosition(anchor, menu, viewport)).toEqual(expected);
  });
});

describe("avatar menu", () => {
  it("@TA mentions by the channel title, and not while it is unknown", () => {
    const addMention = vi.fn();
    const known = new ChannelInfo();
    known.title = "Bob 鲍勃";
    const context = {
      personInfo: (uid: string) => (uid === "u_bob" ? known : undefined),
      messageInputContext: () => ({ addMention }),
      showUser: vi.fn(),
    } as unknown as ConversationContext;
    const [at, user] = avatarMenuItems("u_bob", context);
    expect([at?.title, user?.title]).toEqual(["@TA", "查看用户信息"]);
    at?.onClick();
    expect(addMention).toHaveBeenCalledWith("u_bob", "Bob 鲍勃");
    avatarMenuItems("u_x", context)[0]?.onClick();
    expect(addMention).toHaveBeenCalledTimes(1);
    user?.onClick();
    expect(context.showUser).toHaveBeenCalledWith("u_bob");
  });
});
