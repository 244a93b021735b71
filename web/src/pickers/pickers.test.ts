import { describe, expect, it } from "vitest";
import { Channel } from "../im/model/channel";
import { contactItems } from "./contact_choice";
import {
  filterFriends,
  filterRecent,
  finishTitle,
  friendEntries,
  orderRecent,
  toggleChoice,
  type RecentConversation,
} from "./conversation_choice";

const day = 86_400;
const now = 1_700_000_000;
const recent = (
  id: string,
  timestamp: number,
  top = false,
  title?: string,
  displayName?: string,
): RecentConversation => ({
  channel: new Channel(id, 2),
  timestamp,
  top,
  title,
  displayName,
  avatar: "",
});

describe("conversation picker", () => {
  it("a pinned conversation of last week stands above an unpinned one of today", () => {
    const list = orderRecent([
      recent("today", now),
      recent("pinned", now - 7 * day, true),
      recent("old", now - day),
    ]);
    expect(list.map((c) => c.channel.channelID)).toEqual(["pinned", "today", "old"]);
  });

  it("the keyword filters by title; conversations without information stay", () => {
    const list = [recent("a", 1, false, "项目组"), recent("b", 2, false, "家人"), recent("c", 3)];
    expect(filterRecent(list, "项目").map((e) => e.channel.channelID)).toEqual(["a", "c"]);
    expect(filterRecent(list, "")).toHaveLength(3);
  });

  it("recent rows show the display name (a person's remark); the search still looks in the title", () => {
    const list = [recent("u_bob", 2, false, "Bob", "老鲍"), recent("g", 1, false, "项目组")];
    expect(filterRecent(list, "").map((e) => e.displayName)).toEqual(["老鲍", "项目组"]);
    expect(filterRecent(list, "Bob").map((e) => e.displayName)).toEqual(["老鲍"]);
  });

  it("friends: deleted ones skipped, the remark shown when there is one", () => {
    const friends = friendEntries(
      [
        { uid: "u1", name: "Ann", remark: "" },
        { uid: "u2", name: "Bob", remark: "老王" },
        { uid: "u3", name: "Gone", is_deleted: 1 },
      ],
      (uid) => `users/${uid}/avatar`,
    );
    expect(friends.map((f) => f.displayName)).toEqual(["Ann", "老王"]);
    expect(filterFriends(friends, "老").map((f) => f.channel.channelID)).toEqual(["u2"]);
    expect(friendEntries({ not: "a list" }, () => "")).toEqual([]);
  });

  it("one channel in both lists is one choice; new choices go to the end", () => {
    const [ann] = friendEntries([{ uid: "u1", name: "Ann" }], () => "");
    const [group] = filterRecent([recent("g", 1, false, "G")], "");
    if (!ann || !group) throw new Error("entries missing");
    const fromRecent = { channel: new Channel("u1", 1), displayName: "Ann", avatar: "" };
    let chosen = toggleChoice([], group);
    chosen = toggleChoice(chosen, ann);
    expect(chosen.map((c) => c.channel.channelID)).toEqual(["g", "u1"]);
    chosen = toggleChoice(chosen, fromRecent);
    expect(chosen.map((c) => c.channel.channelID)).toEqual(["g"]);
    expect([finishTitle(0), finishTitle(2)]).toEqual(["确定", "确定(2)"]);
  });
});

describe("contacts picker", () => {
  it("leaves out the blacklisted, a remark before the name", () => {
    const items = contactItems(
      [
        { uid: "u1", name: "Bob", remark: "" },
        { uid: "u2", name: "Ann", remark: "", status: 2 },
        { uid: "u3", name: "Cat", remark: "阿猫" },
      ],
      () => "",
    );
    expect(items.map((i) => [i.id, i.name])).toEqual([
      ["u1", "Bob"],
      ["u3", "阿猫"],
    ]);
  });
});
