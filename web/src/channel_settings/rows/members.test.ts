import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { Subscriber } from "../../im/managers/channel_info";
import { Channel } from "../../im/model/channel";
import { silentLogger } from "../../lib/log";
import { memberGrid, memberTileCount, shownMemberName } from "./members";
import { SubscriberListVM, type MemberPageFetch } from "./subscriber_list_vm";

function member(uid: string, name = uid, remark = ""): Subscriber {
  const m = new Subscriber();
  m.uid = uid;
  m.name = name;
  m.remark = remark;
  return m;
}

const many = (from: number, count: number) =>
  Array.from({ length: count }, (_, i) => member(`u${from + i}`));

describe("the members grid and names", () => {
  it("19 tiles for a plain member, 18 for owners and managers", () => {
    expect(memberTileCount(false)).toBe(19);
    expect(memberTileCount(true)).toBe(18);
  });

  it.each([
    [19, false, 19, false],
    [19, true, 18, true],
    [18, true, 18, false],
    [3, false, 3, false],
  ])("%i members, remove tile %s: %i tiles, more %s", (count, canRemove, tiles, more) => {
    const members = Array.from({ length: count }, (_, i) => i);
    const grid = memberGrid(members, canRemove);
    expect([grid.shown.length, grid.more]).toEqual([tiles, more]);
  });

  it.each([
    ["person remark first", member("a", "Ann", "群昵称"), "好友备注", "好友备注"],
    ["then the group nickname", member("a", "Ann", "群昵称"), "  ", "群昵称"],
    ["then the name", member("a", "Ann", " "), undefined, "Ann"],
  ])("%s", (_n, m, remark, shown) => expect(shownMemberName(m, remark)).toBe(shown));
});

describe("SubscriberListVM", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  function vmWith(fetch: MemberPageFetch) {
    const vm = new SubscriberListVM(new Channel("g", 2), fetch, silentLogger);
    vm.didMount();
    return vm;
  }

  it("asks 250 ms after mounting; a short first page ends paging", async () => {
    const fetch = vi.fn<MemberPageFetch>(async () => many(0, 4));
    const vm = vmWith(fetch);
    // the fill check of the empty list comes first: it must not skip page 1
    vm.loadMore();
    await vi.advanceTimersByTimeAsync(249);
    expect(fetch).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(1);
    expect(fetch).toHaveBeenCalledWith(vm.channel, { page: 1, limit: 10, keyword: "" });
    expect(vm.hasMore).toBe(false);
    vm.loadMore();
    expect(fetch).toHaveBeenCalledTimes(1);
  });

  it("later pages add only members not yet listed; a failure ends paging", async () => {
    const pages = [many(0, 10), [...many(5, 5), ...many(10, 5)]];
    const fetch = vi.fn<MemberPageFetch>(async (_channel, q) => {
      const page = pages[q.page - 1];
      if (!page) throw new Error("500");
      return page;
    });
    const vm = vmWith(fetch);
    await vi.advanceTimersByTimeAsync(250);
    vm.loadMore();
    await vi.advanceTimersByTimeAsync(0);
    expect(vm.subscribers.map((m) => m.uid)).toEqual(many(0, 15).map((m) => m.uid));
    expect(vm.hasMore).toBe(true);
    vm.loadMore();
    await vi.advanceTimersByTimeAsync(0);
    expect(vm.hasMore).toBe(false);
    expect(vm.subscribers).toHaveLength(15);
  });

  it("a search restarts at page 1 at once and drops the older answer", async () => {
    let release: (m: Subscriber[]) => void = () => {};
    const fetch = vi.fn<MemberPageFetch>((_channel, q) =>
      q.keyword === ""
        ? new Promise<Subscriber[]>((r) => (release = r))
        : Promise.resolve([member("found")]),
    );
    const vm = vmWith(fetch);
    await vi.advanceTimersByTimeAsync(250);
    vm.search("fo");
    expect(fetch).toHaveBeenLastCalledWith(vm.channel, { page: 1, limit: 10, keyword: "fo" });
    await vi.advanceTimersByTimeAsync(0);
    release(many(0, 10));
    await vi.advanceTimersByTimeAsync(0);
    expect(vm.subscribers.map((m) => m.uid)).toEqual(["found"]);
  });
});
