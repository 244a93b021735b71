import { describe, expect, it } from "vitest";
import { Channel } from "../../im/model/channel";
import { ChannelInfo, Subscriber } from "../../im/managers/channel_info";
import { Reminder } from "../../im/managers/reminder";
import { MessageText } from "../../im/model/contents/basic";
import { MergeforwardContent } from "../../im/model/contents/merge_forward";
import { ConversationVM } from "./conversation_vm";
import { channel, FakeWrap, makeDeps, settle } from "./testing/fake_deps";

const group = new Channel("g1", 2);

function member(uid: string, name: string, remark = ""): Subscriber {
  return Object.assign(new Subscriber(), { uid, name, remark });
}

async function openGroup(h: ReturnType<typeof makeDeps>) {
  const vm = new ConversationVM<FakeWrap>(group, h.deps);
  vm.listen((after) => after?.());
  vm.didMount();
  await settle();
  return vm;
}

describe("group members", () => {
  it("an organisation group puts its first 100 members into the cache", async () => {
    const h = makeDeps({ lastSeq: 3, channel: group });
    const info = new ChannelInfo();
    info.channel = group;
    info.orgData = { group_type: 1 };
    h.infos.set(group.getChannelKey(), info);
    h.subscribers.push(member("u1", "Ann"));
    const vm = await openGroup(h);
    expect(h.deps.subscribers).toHaveBeenCalledWith(group, { page: 1, limit: 100 });
    expect(h.im.setSubscribes).toHaveBeenCalledWith(group, h.subscribers);
    expect(h.im.syncSubscribes).not.toHaveBeenCalled();
    expect(vm.subscriberWithUID("u1")?.name).toBe("Ann");
  });

  it("another group fetches its information first, then lets the channel manager sync", async () => {
    const h = makeDeps({ lastSeq: 3, channel: group });
    await openGroup(h);
    expect(h.im.fetchChannelInfo).toHaveBeenCalledWith(group);
    expect(h.im.syncSubscribes).toHaveBeenCalledWith(group);
  });

  it("prefetches the names of members without cached information", async () => {
    const h = makeDeps({ lastSeq: 3, channel: group });
    const known = new ChannelInfo();
    known.channel = new Channel("u3", 1);
    known.title = "Known";
    h.infos.set("u3-1", known);
    h.subscribers.push(member("u1", "Ann", "  "), member("u2", "Bob", "Boss"), member("u3", "X"));
    h.subscribers.push(member("u4", " "), member("", "nobody"));
    await openGroup(h);
    expect(h.deps.subscribers).toHaveBeenCalledWith(group, { page: 1, limit: 200 });
    const put = vi
      .mocked(h.im.setChannleInfoForCache)
      .mock.calls.map(([info]) => [
        info.channel.getChannelKey(),
        info.title,
        info.logo,
        info.orgData.displayName,
      ]);
    expect(put).toEqual([
      ["u1-1", "Ann", "users/u1/avatar", "Ann"],
      ["u2-1", "Boss", "users/u2/avatar", "Boss"],
    ]);
  });
});

describe("closing and clearing", () => {
  it("reports the done reminders when closing", async () => {
    const h = makeDeps({ lastSeq: 3 });
    const conversation = h.conversation();
    if (!conversation) throw new Error("no conversation");
    conversation.reminders = [
      Object.assign(new Reminder(), { reminderID: 7, done: true }),
      Object.assign(new Reminder(), { reminderID: 8, done: false }),
    ];
    const vm = new ConversationVM<FakeWrap>(channel, h.deps);
    vm.didMount();
    await settle();
    vm.didUnMount();
    expect(h.im.doneReminders).toHaveBeenCalledWith([7]);
  });

  it("clearing empties the window and the store, keeping the reading position", async () => {
    const h = makeDeps({ lastSeq: 30 });
    const vm = new ConversationVM<FakeWrap>(channel, h.deps);
    vm.didMount();
    await settle();
    for (const handler of h.listeners.clear) handler(channel);
    expect(vm.messages).toEqual([]);
    expect(vm.lastMessage).toBeUndefined();
    expect(vm.browseToMessageSeq).toBe(30);
    expect(h.deps.store.deleteMessagesByConversation).toHaveBeenCalledWith("1_c1");
  });
});

describe("merged forward", () => {
  it("sends the checked messages to each target with one sender entry per message", async () => {
    const h = makeDeps({ lastSeq: 3 });
    const ann = new ChannelInfo();
    ann.title = "Ann";
    h.infos.set("peer-1", ann);
    const vm = new ConversationVM<FakeWrap>(channel, h.deps);
    vm.listen((after) => after?.());
    vm.didMount();
    await settle();
    for (const seq of [1, 3]) {
      const wrap = vm.findMessageWithMessageSeq(seq);
      if (wrap) vm.checkedMessage(wrap, true);
    }
    expect(vm.getCheckedMessages().map((w) => w.messageSeq)).toEqual([1, 3]);
    const targets = [new Channel("t1", 1), new Channel("t2", 2)];
    await vm.sendMergeforward(targets);
    const sent = vi.mocked(h.im.send).mock.calls;
    expect(sent.map(([, target]) => target)).toEqual(targets);
    const content = sent[0]?.[0] as MergeforwardContent;
    expect(content.users).toEqual([
      { uid: "peer", name: "Ann" },
      { uid: "peer", name: "Ann" },
    ]);
    expect(content.msgs.map((m) => (m.content as MessageText).content)).toEqual(["m1", "m3"]);
    vm.unCheckAllMessages();
    expect(vm.getCheckedMessages()).toEqual([]);
  });
});
