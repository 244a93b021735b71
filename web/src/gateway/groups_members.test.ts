import { describe, expect, it } from "vitest";
import { ChannelInfo } from "../im/managers/channel_info";
import { Conversation } from "../im/managers/conversation";
import { Channel } from "../im/model/channel";
import { groupConversations, topGroupOf } from "./groups";
import { groupMembers } from "./member_names";

function conversation(id: string, type: number, timestamp: number, top = false) {
  const c = new Conversation();
  c.channel = new Channel(id, type);
  c.timestamp = timestamp;
  if (top) c.extra = { top: 1 };
  return c;
}

function infoOf(id: string, type: number, fields: Partial<ChannelInfo>): ChannelInfo {
  const info = new ChannelInfo();
  info.channel = new Channel(id, type);
  Object.assign(info, fields);
  return info;
}

function lookup(infos: ChannelInfo[]) {
  return (channel: Channel) => infos.find((i) => i.channel.isEqual(channel));
}

describe("group conversations", () => {
  it("lists groups only, pinned first, then the latest; equal keys keep list order", () => {
    const list = [
      conversation("g_old", 2, 10),
      conversation("u1", 1, 99),
      conversation("g_pin_old", 2, 20, true),
      conversation("g_new", 2, 50),
      conversation("g_same_a", 2, 30),
      conversation("g_same_b", 2, 30),
      conversation("g_pin_info", 2, 40),
    ];
    const infos = [infoOf("g_pin_info", 2, { top: true, title: "Pinned", orgData: {} })];
    const groups = groupConversations(list, lookup(infos));
    expect(groups.map((g) => g.channelId)).toEqual([
      "g_pin_info",
      "g_pin_old",
      "g_new",
      "g_same_a",
      "g_same_b",
      "g_old",
    ]);
    expect(groups[0]).toEqual({
      channelId: "g_pin_info",
      title: "Pinned",
      unread: 0,
      timestamp: 40,
      isTop: true,
    });
    // of two pinned groups the one with the later message is the pinned group
    expect(topGroupOf(groups)).toEqual({
      channelId: "g_pin_info",
      title: "Pinned",
      unread: 0,
      timestamp: 40,
    });
    expect(topGroupOf(groupConversations([conversation("g", 2, 1)], lookup([])))).toBeNull();
  });

  it("titles a group by its display name, else its title, else its id", () => {
    const infos = [
      infoOf("a", 2, { title: "A title", orgData: { displayName: "A shown" } }),
      infoOf("b", 2, { title: "B title" }),
      infoOf("c", 2, { title: "  " }),
    ];
    const list = ["a", "b", "c", "d"].map((id) => conversation(id, 2, 0));
    expect(groupConversations(list, lookup(infos)).map((g) => g.title)).toEqual([
      "A shown",
      "B title",
      "c",
      "d",
    ]);
  });
});

describe("group members", () => {
  it("names members by remark, name, cached title, the service's name, else the uid", async () => {
    const paths: string[] = [];
    const rest: Record<string, unknown> = {
      "groups/g1/membersync?version=0&limit=10000": [
        { uid: "u1", remark: " Boss ", name: "Alice" },
        { uid: "u2", remark: "  ", name: " Bob " },
        { uid: "u3", remark: "", name: "" },
        { uid: "u4" },
        { uid: "u5", name: "" },
        { uid: "u6", name: "" },
        { uid: "gone", name: "Gone", is_deleted: 1 },
      ],
      "channels/u4/1": { name: "Dora" },
      "channels/u5/1": { name: "" },
    };
    const members = await groupMembers("g1", {
      get: async (path) => {
        paths.push(path);
        if (path in rest) return rest[path];
        throw new Error("404");
      },
      channelInfo: lookup([infoOf("u3", 1, { title: "Carol" }), infoOf("u4", 1, { title: " " })]),
    });
    expect(members).toEqual([
      { uid: "u1", name: "Boss" },
      { uid: "u2", name: "Bob" },
      { uid: "u3", name: "Carol" },
      { uid: "u4", name: "Dora" },
      { uid: "u5", name: "u5" },
      { uid: "u6", name: "u6" },
    ]);
    expect(paths).not.toContain("channels/u3/1");
  });

  it("gives no members for an answer that is not a list", async () => {
    const members = await groupMembers("g1", {
      get: async () => ({ list: [] }),
      channelInfo: () => undefined,
    });
    expect(members).toEqual([]);
  });
});
