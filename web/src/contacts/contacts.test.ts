import type { Contact } from "../core/data_source";
import { contextMenuPosition, menuEntryLooks } from "./context_menu";
import { contactsIndex } from "./contacts_index";
import {
  existingMembers,
  groupNewCandidates,
  groupNewRequest,
  OrganizationalGroupNewAction,
  type MemberSources,
} from "./group_new";
import { indexTableGroups, toggleChosen, type IndexTableItem } from "../ui/index_table/index_table";
import { checkedName, nameFinishDisabled, saveProfileField, sexLabel } from "./profile_rules";
import {
  friendRequestGreeting,
  remarkToSave,
  userDisplayName,
  userNameLines,
  userPageAction,
} from "./user_info_model";

const friend = (uid: string, name: string, extra: Partial<Contact> = {}): Contact => ({
  uid,
  name,
  remark: "",
  follow: 1,
  status: 1,
  ...extra,
});

const letters = (contacts: Contact[], keyword = "") =>
  contactsIndex(contacts, keyword).map((g) => [g.letter, g.items.map((c) => c.uid)]);

describe("the contacts index", () => {
  it("files friends under their letters, '#' first, the list's order kept inside a letter", () => {
    const contacts = [
      friend("zs", "张三"),
      friend("amy", "Amy"),
      friend("n123", "123"),
      friend("star", "★"),
      friend("starzs", "★张三"),
      friend("trad", "張飛"),
      friend("remarked", "Bob", { remark: "安娜" }),
      friend("zz", "赵六"),
      friend("blocked", "黑名单", { status: 2 }),
      friend("stranger", "陌生人", { follow: 0 }),
    ];
    expect(letters(contacts)).toEqual([
      ["#", ["n123", "star"]],
      ["A", ["amy", "remarked"]],
      ["Z", ["zs", "starzs", "trad", "zz"]],
    ]);
  });

  it.each([
    ["老王", ["w5"]],
    ["王五", ["w5"]],
    ["王", ["w5", "w6"]],
    ["Amy", ["amy"]],
    ["amy", []],
    ["", ["w5", "w6", "amy"]],
  ])("the keyword %j finds %j by remark or name", (keyword, uids) => {
    const contacts = [
      friend("w5", "王五", { remark: "老王" }),
      friend("w6", "王六"),
      friend("amy", "Amy"),
    ];
    expect(
      contactsIndex(contacts, keyword)
        .flatMap((g) => g.items.map((c) => c.uid))
        .sort(),
    ).toEqual([...uids].sort());
  });
});

describe("the index table", () => {
  const item = (id: string, name = id): IndexTableItem => ({ id, name, avatar: "" });

  it("filters by name ignoring case", () => {
    const groups = indexTableGroups([item("a", "Anna"), item("b", "bob"), item("c", "陈")], "AN");
    expect(groups.map((g) => [g.letter, g.items.map((i) => i.id)])).toEqual([["A", ["a"]]]);
  });

  it("a click adds at the front or removes; fixed entries never change", () => {
    let chosen = toggleChosen([], item("a"), ["x"]);
    chosen = toggleChosen(chosen, item("b"), ["x"]);
    expect(chosen.map((i) => i.id)).toEqual(["b", "a"]);
    expect(toggleChosen(chosen, item("a"), ["x"]).map((i) => i.id)).toEqual(["b"]);
    expect(toggleChosen(chosen, item("x"), ["x"]).map((i) => i.id)).toEqual(["b", "a"]);
  });
});

describe("the contacts context menu", () => {
  const menu = { width: 120, height: 80 };
  const view = { width: 800, height: 600 };
  it.each([
    [
      { x: 100, y: 100 },
      { x: 105, y: 100 },
    ],
    [
      { x: 680, y: 100 },
      { x: 560, y: 100 },
    ],
    [
      { x: 679, y: 100 },
      { x: 684, y: 100 },
    ],
    [
      { x: 100, y: 520 },
      { x: 105, y: 440 },
    ],
    [
      { x: 700, y: 590 },
      { x: 580, y: 510 },
    ],
  ])("at %j opens at %j", (pointer, at) => {
    expect(contextMenuPosition(pointer, menu, view)).toEqual(at);
  });

  it("dangerous entries are red, with a divider after a harmless one", () => {
    expect(
      menuEntryLooks(["删除", "查看资料", "清空聊天记录", "关闭窗口并清空聊天记录"]).map((e) => [
        e.danger,
        e.dividerBefore,
      ]),
    ).toEqual([
      [true, false],
      [false, false],
      [true, true],
      [true, false],
    ]);
  });
});

describe("the group-creation dialog", () => {
  const sources = (calls: string[]): MemberSources => ({
    groupType: (c) => (c.channelID === "org" ? 1 : 0),
    membersPage: async () => {
      calls.push("page");
      return ["m1"];
    },
    syncedMembers: async () => {
      calls.push("sync");
      return ["m2"];
    },
  });

  it.each([
    [{ channelID: "", channelType: 0 }, [], []],
    [{ channelID: "u_bob", channelType: 1 }, ["u_bob"], []],
    [{ channelID: "org", channelType: 2 }, ["m1"], ["page"]],
    [{ channelID: "g1", channelType: 2 }, ["m2"], ["sync"]],
  ])("in %j the members %j are left out", async (channel, members, calls) => {
    const made: string[] = [];
    expect(await existingMembers(channel, sources(made))).toEqual(members);
    expect(made).toEqual(calls);
  });

  it("offers every contact once, blacklisted and non-friends too, but not the members", () => {
    const contacts = [
      friend("a", "A"),
      friend("b", "B", { status: 2 }),
      friend("c", "C", { follow: 0 }),
      friend("a", "A again"),
      friend("", "nobody"),
      friend("m", "Member"),
    ];
    expect(groupNewCandidates(contacts, ["m"], (u) => `av/${u}`)).toEqual([
      { uid: "a", name: "A", avatar: "av/a" },
      { uid: "b", name: "B", avatar: "av/b" },
      { uid: "c", name: "C", avatar: "av/c" },
    ]);
  });

  it.each([
    [0, { channelID: "", channelType: 0 }, [], { ok: false, error: "请选择联系人" }],
    [0, { channelID: "", channelType: 0 }, ["b"], { kind: "create", members: ["b"] }],
    [
      1,
      { channelID: "g1", channelType: 2 },
      ["b"],
      { kind: "addMembers", groupNo: "g1", members: ["b"] },
    ],
    [
      1,
      { channelID: "u_bob", channelType: 1 },
      ["c"],
      { kind: "createAndOpen", members: ["me", "u_bob", "c"] },
    ],
  ] as const)("mode %i in %j with %j sends %j", (mode, channel, chosen, expected) => {
    const request = groupNewRequest(mode as OrganizationalGroupNewAction, channel, chosen, "me");
    expect(request.ok ? request.value : request).toEqual(expected);
  });
});

describe("the user page", () => {
  const names = { name: "王五", remark: "", groupNickname: "", shortNo: "" };
  it.each([
    [{}, "王五", []],
    [{ shortNo: "123" }, "王五", ["Varnik号：123"]],
    [{ groupNickname: "小五" }, "小五", ["昵称：王五"]],
    [{ remark: "老王" }, "老王", ["昵称：王五"]],
    [
      { remark: "老王", groupNickname: "小五", shortNo: "9" },
      "老王",
      ["昵称：王五", "群昵称：小五", "Varnik号：9"],
    ],
  ])("%j shows %s with %j", (extra, shown, lines) => {
    const u = { ...names, ...extra };
    expect(userDisplayName(u)).toBe(shown);
    expect(userNameLines(u, "Varnik")).toEqual(lines);
  });

  it.each([
    [{ loaded: false, isSelf: false, follow: 1, vercode: "" }, undefined],
    [{ loaded: true, isSelf: true, follow: 0, vercode: "v" }, undefined],
    [{ loaded: true, isSelf: false, follow: 1, vercode: "" }, "sendMessage"],
    [{ loaded: true, isSelf: false, follow: 0, vercode: "" }, undefined],
    [{ loaded: true, isSelf: false, follow: 0, vercode: "vc" }, "addFriend"],
  ] as const)("%j gives the button %s", (state, action) => {
    expect(userPageAction(state)).toBe(action);
  });

  it("greets with the group's title when opened from a known group; keeps the remark when nothing was typed", () => {
    expect(friendRequestGreeting("Alice", "项目组")).toBe('我是群聊"项目组"的Alice');
    expect(friendRequestGreeting("Alice", undefined)).toBe("我是Alice");
    expect(remarkToSave(undefined, "老王")).toBe("老王");
    expect(remarkToSave("", "老王")).toBe("老王");
    expect(remarkToSave("小王", "老王")).toBe("小王");
  });
});

describe("the own profile", () => {
  it.each([
    ["", true, false],
    ["   ", false, false],
    ["a".repeat(20), false, true],
    ["名".repeat(20), false, true],
    ["a".repeat(21), true, true],
  ])("the name %j: finish disabled %s, accepted %s", (text, disabled, accepted) => {
    expect(nameFinishDisabled(text)).toBe(disabled);
    const checked = checkedName(text);
    expect(checked.ok).toBe(accepted);
    if (!checked.ok) expect(checked.error).toBe("名字不能为空！");
  });

  it("sex 0 is 女, anything else 男", () => {
    expect([0, 1, 2, undefined].map(sexLabel)).toEqual(["女", "男", "男", "男"]);
  });

  it("stores a field only when the service accepted it", async () => {
    const stored: string[] = [];
    const deps = (refuse: boolean) => ({
      putCurrent: async () => {
        if (refuse) throw new Error("名字太长");
      },
      store: () => stored.push("stored"),
      errorText: (e: unknown) => (e as Error).message,
    });
    expect(await saveProfileField({ name: "x" }, deps(true))).toEqual({
      ok: false,
      error: "名字太长",
    });
    expect(stored).toEqual([]);
    expect((await saveProfileField({ name: "x" }, deps(false))).ok).toBe(true);
    expect(stored).toEqual(["stored"]);
  });
});
