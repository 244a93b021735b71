import type { Contact } from "../core/data_source";
import { ChannelInfo, Subscriber } from "../im/managers/channel_info";
import { Channel } from "../im/model/channel";
import { ContactsListManager, ContactsListVM } from "./contacts_list_vm";
import { searchUser } from "./friend_add";
import { GroupSaveVM } from "./group_save_vm";
import { MeInfoVM, type ProfileRecord } from "./me_info_vm";
import { NewFriendVM, type NewFriendPort } from "./new_friend_vm";
import { qrcodeText } from "./qrcode_text";
import { UserInfoVM, type UserInfoPort } from "./user_info_vm";

const settle = () => new Promise((r) => setTimeout(r, 0));

function info(channel: Channel, title: string, org: Record<string, unknown> = {}): ChannelInfo {
  const i = new ChannelInfo();
  i.channel = channel;
  i.title = title;
  i.orgData = org;
  return i;
}

describe("NewFriendVM", () => {
  function port(over: Partial<NewFriendPort> = {}) {
    const calls: string[] = [];
    let onRequest: () => void = () => {};
    const p: NewFriendPort = {
      markAllRead: async () => calls.push("read"),
      list: async () => {
        calls.push("list");
        return [{ to_uid: "u_dave", to_name: "Dave", remark: "我是戴夫", status: 0, token: "t1" }];
      },
      sure: async (token) => calls.push(`sure ${token}`),
      remove: async (uid) => calls.push(`remove ${uid}`),
      onFriendRequest: (l) => {
        onRequest = l;
        return () => calls.push("unsubscribed");
      },
      ...over,
    };
    return { p, calls, fire: () => onRequest() };
  }

  it("marks read, loads, reloads on a request, confirms and deletes the request", async () => {
    const { p, calls, fire } = port();
    const vm = new NewFriendVM(p);
    vm.didMount();
    await settle();
    expect(calls).toEqual(["read", "list"]);
    fire();
    await settle();
    const row = vm.rows[0];
    if (!row) throw new Error("no row");
    await vm.confirm(row);
    expect(row.status).toBe(1);
    expect(calls).toEqual(["read", "list", "list", "sure t1", "remove u_dave", "list"]);
    expect(vm.confirming).toBeUndefined();
    vm.didUnMount();
    expect(calls.at(-1)).toBe("unsubscribed");
  });

  it("an empty or failed list marks read again; a refused confirmation only ends the loading", async () => {
    const empty = port({ list: async () => [] });
    new NewFriendVM(empty.p).didMount();
    await settle();
    expect(empty.calls).toEqual(["read", "read"]);

    const refused = port({
      sure: async () => {
        throw new Error("好友请求不存在或已过期");
      },
    });
    const vm = new NewFriendVM(refused.p);
    await vm.load();
    const row = vm.rows[0];
    if (!row) throw new Error("no row");
    await vm.confirm(row);
    expect([row.status, vm.confirming]).toEqual([0, undefined]);
  });
});

describe("UserInfoVM", () => {
  const group = new Channel("g_team", 2);
  function port(over: Partial<UserInfoPort> = {}): UserInfoPort {
    const nick = new Subscriber();
    nick.uid = "u_bob";
    nick.remark = "小鲍";
    return {
      fetchUser: async (uid) => ({
        info: info(new Channel(uid, 1), "Bob", { remark: "", follow: 0, short_no: "100002" }),
        vercode: "vc_u_bob",
      }),
      channelInfo: (c) => (c.isEqual(group) ? info(group, "项目组") : undefined),
      subscribers: () => [nick],
      onSubscribersChanged: () => () => {},
      renewAvatarTag: () => {},
      loginUID: () => "u_alice",
      loginName: () => "Alice",
      errorText: (e) => (e as { msg: string }).msg,
      showError: () => {},
      ...over,
    };
  }

  it("opened from a group: the nickname as name, the code the answer gave, the group's greeting", async () => {
    const vm = new UserInfoVM("u_bob", group, undefined, port());
    expect(vm.action).toBeUndefined();
    vm.didMount();
    await settle();
    expect(vm.displayName).toBe("小鲍");
    expect(vm.nameLines("Varnik")).toEqual(["昵称：Bob", "Varnik号：100002"]);
    expect([vm.vercode, vm.action]).toEqual(["vc_u_bob", "addFriend"]);
    expect(vm.greeting()).toBe('我是群聊"项目组"的Alice');
  });

  it("a given code wins; a stranger without one gets no button; the own page none", async () => {
    const noCode = port({
      fetchUser: async (uid) => ({
        info: info(new Channel(uid, 1), "X", { follow: 0 }),
        vercode: "",
      }),
    });
    const stranger = new UserInfoVM("u_x", undefined, undefined, noCode);
    await stranger.reload();
    expect(stranger.action).toBeUndefined();
    const given = new UserInfoVM("u_x", undefined, "mine", port());
    await given.reload();
    expect(given.vercode).toBe("mine");
    const self = new UserInfoVM("u_alice", undefined, "v", port());
    await self.reload();
    expect(self.action).toBeUndefined();
  });
});

describe("ContactsListVM", () => {
  it("a person's new title shows without rebuilding the index; the redraw is held while mounted", async () => {
    const contacts: Contact[] = [{ uid: "u_bob", name: "Bob", remark: "", follow: 1, status: 1 }];
    let onInfo: (i: ChannelInfo) => void = () => {};
    const requested: string[] = [];
    const manager = new ContactsListManager();
    const vm = new ContactsListVM(
      {
        contacts: () => contacts,
        onContactsChange: () => () => {},
        onChannelInfo: (l) => {
          onInfo = l;
          return () => {};
        },
        channelInfo: () => undefined,
        requestChannelInfo: (c) => requested.push(c.channelID),
      },
      manager,
    );
    let redraws = 0;
    vm.listen(() => redraws++);
    vm.didMount();
    expect(requested).toEqual(["u_bob"]);
    const before = vm.groups;
    onInfo(info(new Channel("u_bob", 1), "Bobby", { remark: "老鲍" }));
    expect(contacts[0]).toMatchObject({ name: "Bobby", remark: "老鲍" });
    expect(vm.groups).toBe(before);
    manager.redraw();
    await settle();
    expect(redraws).toBe(1);
    vm.didUnMount();
    manager.redraw();
    await settle();
    expect(redraws).toBe(1);
  });
});

describe("GroupSaveVM", () => {
  it("lists saved groups by remark or name and loads again when a listed group changes", async () => {
    let onInfo: (i: ChannelInfo) => void = () => {};
    let loads = 0;
    const vm = new GroupSaveVM({
      myGroups: async () => {
        loads++;
        return [
          { group_no: "g1", name: "项目组", remark: "我的组", mute: 1, top: 0 },
          { name: "bad" },
        ];
      },
      createGroup: async () => ({}),
      onChannelInfo: (l) => {
        onInfo = l;
        return () => {};
      },
      avatarGroup: (no) => `av/${no}`,
      errorText: () => "",
      showError: () => {},
    });
    vm.didMount();
    await settle();
    expect(vm.groups.map((g) => [g.channel.channelID, g.displayName, g.mute, g.avatar])).toEqual([
      ["g1", "我的组", true, "av/g1"],
    ]);
    onInfo(info(new Channel("g2", 2), "other"));
    onInfo(info(new Channel("g1", 2), "项目组"));
    await settle();
    expect(loads).toBe(2);
    expect(await vm.create([])).toEqual({ ok: true, value: false });
  });
});

describe("a screen whose list or person cannot be fetched", () => {
  const refused = { msg: "用户不存在" };
  it.each([
    {
      screen: "the user page",
      mount: (shown: string[]) => {
        const vm = new UserInfoVM("u_x", undefined, undefined, {
          fetchUser: () => Promise.reject(refused),
          channelInfo: () => undefined,
          subscribers: () => [],
          onSubscribersChanged: () => () => {},
          renewAvatarTag: () => {},
          loginUID: () => "u_alice",
          loginName: () => "Alice",
          errorText: (e) => (e as { msg: string }).msg,
          showError: (text) => shown.push(text),
        });
        vm.didMount();
        return () => [vm.loaded, vm.loadError];
      },
      after: [false, "用户不存在"],
    },
    {
      screen: "保存的群",
      mount: (shown: string[]) => {
        const vm = new GroupSaveVM({
          myGroups: () => Promise.reject(refused),
          createGroup: async () => ({}),
          onChannelInfo: () => () => {},
          avatarGroup: (no) => no,
          errorText: (e) => (e as { msg: string }).msg,
          showError: (text) => shown.push(text),
        });
        vm.didMount();
        return () => [vm.groups.length];
      },
      after: [0],
    },
  ])("$screen shows the service's message as an error", async ({ mount, after }) => {
    const shown: string[] = [];
    const state = mount(shown);
    await settle();
    expect(shown).toEqual(["用户不存在"]);
    expect(state()).toEqual(after);
  });
});

describe("MeInfoVM", () => {
  function make(refuse: boolean) {
    const saved: string[] = [];
    const refetched: string[] = [];
    const record: ProfileRecord = {
      uid: "u_alice",
      name: "Alice",
      shortNo: "1",
      sex: 0,
      save: () => saved.push(`${record.name}/${record.sex}`),
    };
    const puts: Record<string, string>[] = [];
    const vm = new MeInfoVM({
      record,
      putCurrent: async (f) => {
        puts.push(f);
        if (refuse) throw { msg: "名字含有违禁词" };
      },
      onChannelInfo: () => () => {},
      refetchOwnInfo: (c) => refetched.push(c.channelID),
      renewOwnAvatarTag: () => {},
      errorText: (e) => (e as { msg: string }).msg,
    });
    return { vm, record, saved, refetched, puts };
  }

  it("a refused rename keeps the old name and gives the service's message", async () => {
    const { vm, record, saved, puts } = make(true);
    expect(await vm.saveName("新名字")).toEqual({ ok: false, error: "名字含有违禁词" });
    expect(await vm.saveSex(1)).toEqual({ ok: false, error: "名字含有违禁词" });
    expect([record.name, record.sex, saved, puts.length]).toEqual(["Alice", 0, [], 2]);
  });

  it("an accepted rename is stored and the own information asked for again; blanks are refused", async () => {
    const { vm, record, saved, refetched, puts } = make(false);
    expect(await vm.saveName("   ")).toEqual({ ok: false, error: "名字不能为空！" });
    expect(puts).toEqual([]);
    expect((await vm.saveName("新名字")).ok).toBe(true);
    expect((await vm.saveSex(1)).ok).toBe(true);
    expect([record.name, saved, refetched, puts]).toEqual([
      "新名字",
      ["新名字/0", "新名字/1"],
      ["u_alice"],
      [{ name: "新名字" }, { sex: "1" }],
    ]);
  });
});

describe("the add-friend search and the QR text", () => {
  it.each([
    ["", undefined, undefined],
    [
      "100002",
      { exist: 1, uid: "u_bob", vercode: "vc" },
      { ok: true, value: { uid: "u_bob", vercode: "vc" } },
    ],
    ["999", { exist: 0 }, { ok: false, error: "用户不存在！" }],
    ["boom", "throw", { ok: false, error: "服务出错" }],
  ])("%j", async (keyword, answer, expected) => {
    const calls: string[] = [];
    const result = await searchUser(
      keyword,
      async (k) => {
        calls.push(k);
        if (answer === "throw") throw new Error("x");
        return answer;
      },
      () => "服务出错",
    );
    expect(result).toEqual(expected);
    expect(calls).toEqual(keyword ? [keyword] : []);
  });

  it.each([
    ["plain", "plain"],
    [{ data: "d", qrcode: "q" }, "d"],
    [{ data: "", qrcode: "q" }, "q"],
    [{}, ""],
    [null, ""],
  ])("%j gives %j", (answer, text) => {
    expect(qrcodeText(answer)).toBe(text);
  });
});
