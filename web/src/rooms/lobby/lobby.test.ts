// Room cards, the streaming set and the online list.

import { describe, expect, it } from "vitest";
import { MemberRole, type RoomMember } from "../api/rooms_api";
import { memberBadge, memberColor, onlineList } from "../online/online_members";
import {
  commissionText,
  limitText,
  shortAmount,
  showsLive,
  streamingAfter,
  tagLabels,
} from "./room_card";

describe("room card", () => {
  it.each([
    [0, []],
    [5, ["热门", "推荐"]],
    [15, ["热门", "新房", "推荐", "人气"]],
  ])("tags %i", (tags, labels) => expect(tagLabels(tags)).toEqual(labels));

  it.each([
    [999, "999"],
    [1500, "2K"],
    [1000, "1K"],
    [2_000_000, "2M"],
    [999_999, "1000K"],
  ])("short amount %i", (value, text) => expect(shortAmount(value)).toBe(text));

  it("limits, currency and commission", () => {
    expect(limitText({ id: "r", name: "n", min_bet: 1500, max_bet: 2_000_000 })).toBe(
      "限额 2K – 2M CNY",
    );
    expect(commissionText(0.025)).toBe("佣金 3%");
    expect(commissionText(0)).toBeUndefined();
  });

  it("a live room shows no badge until the streaming set has a say", () => {
    const room = { id: "r", name: "n", live_status: 1 };
    expect(showsLive(room, false)).toBe(false);
    const set = streamingAfter(new Set(), "r", 1);
    expect(showsLive(room, set.has("r"))).toBe(true);
    expect(streamingAfter(set, "r", 0).has("r")).toBe(false);
    expect(showsLive(room, undefined)).toBe(true);
  });
});

describe("online members", () => {
  it.each([
    ["", "#4A90D9"],
    ["a", "#E8534A"],
    ["u1", "#F39C12"],
    ["user-1000", "#E8534A"],
    ["张三", "#E8534A"],
    // beyond 32 bits: the sum is kept in double precision
    ["abcdefghijklmnop", "#4A90D9"],
  ])("colour of %j", (uid, color) => expect(memberColor(uid)).toBe(color));

  const m = (user_id: string, role: number): RoomMember => ({ user_id, role, status: 1 });
  const now = new Date("2026-12-15T10:00:00Z");
  const self = { uid: "me", name: undefined };

  it("puts the user first after the host, then sorts by role keeping order", () => {
    const members = [m("v1", 2), m("mod", 3), m("own", 1), m("host-r", 0), m("v2", 2)];
    expect(onlineList("r", members, self, now).map((x) => x.user_id)).toEqual([
      "host-r",
      "me",
      "own",
      "v1",
      "v2",
      "mod",
    ]);
  });

  it("adds the user named 我 when missing, and badges the rows", () => {
    const [added] = onlineList("r", [], self, now);
    expect(added).toMatchObject({
      user_id: "me",
      user_name: "我",
      role: MemberRole.Viewer,
      room_id: "r",
    });
    expect(added?.joined_at).toBe(now.toISOString());
    expect(
      [m("me", 1), m("o", 1), m("h", 0), m("x", 3), m("v", 2)].map((x) => memberBadge(x, "me")),
    ).toEqual(["我", "房主", "管理", "管理", undefined]);
  });
});
