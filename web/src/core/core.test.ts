// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { serviceLogo } from "../api/url";
import { Channel } from "../im/model/channel";
import { listChannelInfo } from "../services/datasource/channel_data_source";
import { channelInfoOf } from "../services/datasource/provider_callbacks";
import { StorageService } from "../storage";
import { Avatars } from "./avatar";
import { DataSource, type Contact } from "./data_source";
import { deviceModelOf, deviceNameOf, newDeviceId } from "./device";
import { EndpointCommon, locateMessageSeq } from "./endpoint_common";
import { EndpointManager } from "./endpoint_manager";
import { FriendApplys } from "./friend_applys";
import { createEventBus } from "./event_bus";
import { ContextRouteManager } from "./route_manager";
import { ShowImages, normalizeImageUrl, type ImageEntry } from "./show_images";
import { VnRemoteConfig } from "./vn_config";

describe("EndpointManager", () => {
  it("invokes drops empty results and keeps sort order, equal sorts in registration order", () => {
    const m = new EndpointManager();
    const results: Array<[string, unknown, number]> = [
      ["null", null, 0],
      ["undef", undefined, 0],
      ["false", false, 0],
      ["zero", 0, 0],
      ["empty", "", 0],
      ["b", "b", 5],
      ["a1", "a1", 1],
      ["a2", "a2", 1],
      ["obj", { x: 1 }, -1],
    ];
    for (const [sid, value, sort] of results)
      m.setMethod(sid, () => value, { category: "c", sort });
    expect(m.invokes("c")).toEqual([{ x: 1 }, "a1", "a2", "b"]);
  });

  it("a category whose only handler answers null gives an empty list", () => {
    const m = new EndpointManager();
    m.setMethod("only", () => null, { category: "c" });
    expect(m.invokes("c")).toEqual([]);
    expect(m.invokes("missing")).toEqual([]);
  });

  it("registering an id again leaves one entry, the new one, at the end of its category", () => {
    const m = new EndpointManager();
    m.setMethod("x", () => "old", { category: "c" });
    m.setMethod("y", () => "y", { category: "c" });
    m.setMethod("x", () => "new", { category: "c" });
    expect(m.getWithCategory("c").map((e) => e.sid)).toEqual(["y", "x"]);
    expect(m.invokes("c")).toEqual(["y", "new"]);
    expect(m.invoke("x")).toBe("new");
  });

  it("removeMethod takes the id out of the map and every category", () => {
    const m = new EndpointManager();
    m.setMethod("x", () => 1, { category: "c" });
    m.removeMethod("x");
    expect(m.get("x")).toBeUndefined();
    expect(m.getWithCategory("c")).toEqual([]);
  });
});

describe("showConversation", () => {
  it.each([
    ["last 100, 5 unread: the first unread", { unread: 5, lastMessageSeq: 100 }, undefined, 95],
    ["0 unread: the end", { unread: 0, lastMessageSeq: 100 }, undefined, 0],
    [
      "unread not below the last sequence: the end",
      { unread: 100, lastMessageSeq: 100 },
      undefined,
      0,
    ],
    ["unknown conversation: the end", undefined, undefined, 0],
    ["a given sequence wins", { unread: 5, lastMessageSeq: 100 }, { initLocateMessageSeq: 7 }, 7],
  ])("%s", (_name, conversation, opts, expected) => {
    expect(locateMessageSeq(opts, conversation)).toBe(expected);
  });

  it("replaces the right column with the conversation page, keyed with the sequence", () => {
    const endpoints = new EndpointManager();
    const routeRight = new ContextRouteManager();
    const shown: unknown[] = [];
    routeRight.setReplaceToRoot((element) => shown.push(element));
    const opened = vi.fn();
    const common = new EndpointCommon({
      endpoints,
      routeRight,
      conversation: () => ({ unread: 5, lastMessageSeq: 100 }),
      opened,
    });
    common.setConversationPage((props) => props.viewKey);
    const channel = { channelID: "u_bob", channelType: 1 };
    common.showConversation(channel);
    expect(opened).toHaveBeenCalledWith(channel);
    expect(shown).toEqual(["u_bob-1-95"]);
  });

  it("sign-in hooks run in registration order and can be removed", () => {
    const common = new EndpointCommon({
      endpoints: new EndpointManager(),
      routeRight: new ContextRouteManager(),
      conversation: () => undefined,
      opened: () => {},
    });
    const calls: string[] = [];
    const b = () => calls.push("b");
    common.addOnLogin(() => calls.push("a"));
    common.addOnLogin(b);
    common.addOnLogin(() => calls.push("c"));
    common.callOnLogin();
    common.removeOnLogin(b);
    common.callOnLogin();
    expect(calls).toEqual(["a", "b", "c", "a", "c"]);
  });
});

describe("ShowImages", () => {
  beforeEach(() => localStorage.clear());

  it.each([
    ["/api/v1/file/preview/a.png", "file/preview/a.png"],
    ["//api/v1/x.png", "x.png"],
    ["/V1/x.png", "x.png"],
    ["/apix/v1/x.png", "apix/v1/x.png"],
    ["/api/v1x/x.png", "v1x/x.png"],
    ["https://cdn.example/api/v1/a.png", "https://cdn.example/api/v1/a.png"],
    ["HTTP://cdn.example/a.png", "HTTP://cdn.example/a.png"],
  ])("normalises %s to %s", (input, output) => {
    expect(normalizeImageUrl(input)).toBe(output);
  });

  function make() {
    const bus = createEventBus();
    const events: string[] = [];
    bus.on("images-list-changed", (id) => events.push(id));
    return { images: new ShowImages(new StorageService(localStorage), bus), events };
  }

  it("normalises the stored list when created and orders a channel by sequence", () => {
    localStorage.setItem(
      "showImages",
      JSON.stringify([
        { url: "/api/v1/b.png", channelId: "c", messageSeq: 2 },
        { url: "a.png", channelId: "c" },
      ]),
    );
    expect(
      make()
        .images.getImagesByChannel("c")
        .map((e) => e.url),
    ).toEqual(["a.png", "b.png"]);
  });

  it("deleting one image of a channel leaves the other channels untouched", () => {
    const { images, events } = make();
    images.addImages(
      [
        { url: "1.png", channelId: "a", messageSeq: 1 },
        { url: "2.png", channelId: "a", messageSeq: 2 },
        { url: "3.png", channelId: "b", messageSeq: 1 },
      ],
      "a",
    );
    images.deleteChannelImages("a", 1);
    expect(images.getImagesByChannel("a").map((e) => e.url)).toEqual(["2.png"]);
    expect(images.getImagesByChannel("b").map((e) => e.url)).toEqual(["3.png"]);
    const stored = JSON.parse(localStorage.getItem("showImages") ?? "[]") as ImageEntry[];
    expect(stored.map((e) => e.url)).toEqual(["2.png", "3.png"]);
    expect(events).toEqual(["a", "a"]);
  });

  it("a known image only changes when a data address is replaced or a sequence filled", () => {
    const { images, events } = make();
    images.addImage({ url: "data:image/png;base64,AA", channelId: "a", clientMsgNo: "n1" });
    images.addImage({ url: "data:image/png;base64,BB", channelId: "a", clientMsgNo: "n1" });
    expect(events).toEqual(["a"]);
    images.addImage({ url: "/api/v1/real.png", channelId: "a", clientMsgNo: "n1", messageSeq: 4 });
    expect(images.getImagesByChannel("a")).toEqual([
      { url: "real.png", channelId: "a", clientMsgNo: "n1", messageSeq: 4 },
    ]);
    expect(events).toEqual(["a", "a"]);
    images.addImage({ url: "", channelId: "a" });
    expect(events).toHaveLength(2);
  });

  it("keeps the newest 500 and drops data addresses when storing", () => {
    const { images } = make();
    const list = Array.from({ length: 510 }, (_, i) => ({
      url: `${i}.png`,
      channelId: "a",
      messageSeq: i + 1,
    }));
    images.addImages([{ url: "data:x", channelId: "a", messageSeq: 9999 }, ...list], "a");
    const stored = JSON.parse(localStorage.getItem("showImages") ?? "[]") as ImageEntry[];
    expect(stored).toHaveLength(500);
    expect(stored[0]?.url).toBe("10.png");
  });

  it("a refused write stores the newer half, then nothing", () => {
    const writes: number[] = [];
    let refuse = 1;
    const store = {
      length: 0,
      key: () => null,
      getItem: () => null,
      setItem: (_k: string, v: string) => {
        if (refuse-- > 0) throw new DOMException("full", "QuotaExceededError");
        writes.push((JSON.parse(v) as unknown[]).length);
      },
      removeItem: vi.fn(),
    };
    const images = new ShowImages(new StorageService(store), createEventBus());
    images.setChannelImages(
      "a",
      Array.from({ length: 10 }, (_, i) => ({ url: `${i}.png`, channelId: "a" })),
    );
    expect(writes).toEqual([5]);
    refuse = 2;
    images.clearChannelImages("b");
    expect(store.removeItem).toHaveBeenCalledWith("showImages");
  });
});

describe("device identity", () => {
  it("makes identifiers of the version-4 form", () => {
    for (let i = 0; i < 20; i++) {
      expect(newDeviceId()).toMatch(
        /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/,
      );
    }
  });

  const AGENTS: Array<[string, string, string]> = [
    [
      "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0.0.0 Safari/537.36",
      "Windows 10.0",
      "Chrome 120",
    ],
    [
      "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/17.1 Safari/605.1.15",
      "MacOS 10.15.7",
      "Safari 17.1",
    ],
    [
      "Mozilla/5.0 (Linux; Android 14; Pixel 8) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/119.0 Mobile Safari/537.36",
      "Android 14",
      "Chrome 119",
    ],
    [
      "Mozilla/5.0 (iPhone; CPU iPhone OS 17_0 like Mac OS X) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/17.0 Mobile/15E148 Safari/604.1",
      "iOS 17.0",
      "Safari 17.0",
    ],
    [
      "Mozilla/5.0 (X11; Linux x86_64; rv:121.0) Gecko/20100101 Firefox/121.0",
      "Linux (version not available)",
      "Firefox 121",
    ],
    [
      "Mozilla/5.0 (X11; Ubuntu; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/17.0 Safari/605.1.15",
      "Linux (version not available)",
      "Safari 17.0",
    ],
    ["curl/8.0", "Unknown OS and version", "Unknown browser"],
  ];
  it.each(AGENTS)("%s", (agent, name, model) => {
    expect(deviceNameOf(agent)).toBe(name);
    expect(deviceModelOf(agent)).toBe(model);
  });
});

describe("remote configuration", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it("asks again every 3 s until one answer arrives", async () => {
    const config = new VnRemoteConfig();
    let failures = 3;
    const get = vi.fn(async () => {
      if (failures-- > 0) throw new Error("unreachable");
      return { revoke_second: 300 };
    });
    config.startRequest(get);
    await vi.advanceTimersByTimeAsync(2999);
    expect(get).toHaveBeenCalledTimes(1);
    expect(config.revokeSecond).toBe(120);
    await vi.advanceTimersByTimeAsync(1);
    expect(get).toHaveBeenCalledTimes(2);
    await vi.advanceTimersByTimeAsync(6000);
    expect(get).toHaveBeenCalledTimes(4);
    expect(config).toMatchObject({ revokeSecond: 300, requestSuccess: true });
    await vi.advanceTimersByTimeAsync(30000);
    expect(get).toHaveBeenCalledTimes(4);
  });
});

describe("avatar addresses", () => {
  beforeEach(() => localStorage.clear());

  function avatars(logo?: string) {
    return new Avatars({
      storage: new StorageService(localStorage),
      apiBase: () => "http://127.0.0.1:9/v1",
      logoOf: () => logo,
      // the common data source's rule: an absolute address stays as it is
      imageURL: (path) => (/^https?:\/\//.test(path) ? path : "http://127.0.0.1:9/v1/" + path),
    });
  }

  it("by channel type, with the channel's tag; a logo first", () => {
    const a = avatars();
    localStorage.setItem("channelAvatarTag:1u_bob", "7");
    expect(a.avatarUser("u_bob")).toBe("http://127.0.0.1:9/v1/users/u_bob/avatar?v=7");
    expect(a.avatarGroup("g 1")).toBe("http://127.0.0.1:9/v1/groups/g%201/avatar?v=");
    expect(a.avatarChannel({ channelID: "x", channelType: 9 })).toBe("");
    expect(a.avatarOrg("o1")).toBe("http://127.0.0.1:9/v1/organizations/o1/logo");
    expect(avatars("file/a.png?s=1").avatarUser("u_bob")).toBe(
      "http://127.0.0.1:9/v1/file/a.png?s=1&v=7",
    );
  });

  const bob = new Channel("u_bob", 1);
  const group = new Channel("g1", 2);
  it.each([
    [
      "a saved group without a logo",
      listChannelInfo({ group_no: "g1", logo: "" }, group).logo,
      group,
      "http://127.0.0.1:9/v1/groups/g1/avatar?v=7",
    ],
    [
      "a friend with the service's logo path",
      listChannelInfo({ uid: "u_bob", logo: "file/preview/bob.png" }, bob).logo,
      bob,
      "http://127.0.0.1:9/v1/file/preview/bob.png?v=7",
    ],
    [
      "a friend with an absolute logo",
      listChannelInfo({ uid: "u_bob", logo: "https://cdn.test/bob.png" }, bob).logo,
      bob,
      "https://cdn.test/bob.png?v=7",
    ],
    [
      "a member whose name was fetched ahead",
      serviceLogo("", bob),
      bob,
      "http://127.0.0.1:9/v1/users/u_bob/avatar?v=7",
    ],
    [
      "channel information without a logo",
      channelInfoOf({ name: "群" }, group).logo,
      group,
      "http://127.0.0.1:9/v1/groups/g1/avatar?v=7",
    ],
    [
      "a logo with a query of its own",
      "file/a.png?s=1",
      bob,
      "http://127.0.0.1:9/v1/file/a.png?s=1&v=7",
    ],
  ])("%s: the avatar carries the version once", (_case, logo, channel, address) => {
    localStorage.setItem(`channelAvatarTag:${channel.channelType}${channel.channelID}`, "7");
    const url = avatars(logo).avatarChannel(channel);
    expect(url).toBe(address);
    expect(url.match(/[?&]v=/g)).toHaveLength(1);
  });

  it("a server version changes the tag only when it differs", () => {
    const a = avatars();
    const bob = { channelID: "u_bob", channelType: 1 };
    expect(a.setChannelAvatarVersion(bob, 3)).toBe(true);
    expect(a.setChannelAvatarVersion(bob, "3")).toBe(false);
    expect(a.tag(bob)).toBe("3");
  });
});

describe("friend requests", () => {
  beforeEach(() => localStorage.clear());

  function make(uid: string | undefined) {
    const calls: string[] = [];
    const applys = new FriendApplys({
      storage: new StorageService(localStorage),
      uid: () => uid,
      get: async () => ({ count: 3 }),
      del: async (path) => calls.push("DELETE " + path),
      dataChanged: () => calls.push("changed"),
      unreadCountChanged: (count) => calls.push(`count ${count}`),
    });
    return { applys, calls };
  }

  it("kept per user, newest first, one entry per uid", async () => {
    const { applys, calls } = make("u_alice");
    applys.addFriendApply({ uid: "u_dave", remark: "我是戴夫", createdAt: 1 });
    applys.addFriendApply({ uid: "u_erin", createdAt: 5 });
    applys.addFriendApply({ uid: "u_dave", remark: "再加一次", createdAt: 9 });
    applys.updateFriendApply({ uid: "u_nobody", createdAt: 99 });
    expect(applys.getFriendApplys().map((a) => [a.uid, a.createdAt])).toEqual([
      ["u_dave", 9],
      ["u_erin", 5],
    ]);
    expect(localStorage.getItem("u_alicefriendApplys")).toContain("再加一次");
    await applys.setFriendApplysUnreadCount();
    expect(applys.getFriendApplysUnreadCount()).toBe(3);
    await applys.friendApplyMarkAllReaded();
    expect(applys.getFriendApplysUnreadCount()).toBe(0);
    expect(calls).toEqual([
      "changed",
      "changed",
      "changed",
      "count 3",
      "changed",
      // read: the badges redraw with the stored 0
      "changed",
      "DELETE /user/reddot/friendApply",
    ]);
    expect(make(undefined).applys.getFriendApplysUnreadCount()).toBe(0);
  });

  it("a stored list keeps only well-formed records, rebuilt from their fields", () => {
    const { applys } = make("u_alice");
    localStorage.setItem(
      "u_alicefriendApplys",
      JSON.stringify([
        { uid: "u_a", token: "t", createdAt: 2, unread: true, extra: 1 },
        { uid: 5 },
        "x",
      ]),
    );
    expect(applys.getFriendApplys()).toEqual([
      { uid: "u_a", to_name: "", remark: "", status: 0, token: "t", unread: true, createdAt: 2 },
    ]);
    localStorage.setItem("u_alicefriendApplys", "");
    expect(applys.getFriendApplys()).toEqual([]);
  });
});

describe("contacts synchronisation", () => {
  it("asks from the last contact's version and merges what changed, listeners told once", async () => {
    const versions: string[] = [];
    const answers: Contact[][] = [
      [
        { uid: "a", name: "A", remark: "", version: "1" },
        { uid: "b", name: "B", remark: "", version: "2" },
      ],
      [],
      [
        { uid: "a", name: "A2", remark: "", version: "3" },
        { uid: "c", name: "C", remark: "", version: "4" },
      ],
    ];
    const source = new DataSource();
    source.commonDataSource = {
      contactsSync: async (version) => {
        versions.push(version);
        return answers.shift() ?? [];
      },
      imConnectAddrs: async () => [],
      getImageURL: (path) => path,
    };
    let told = 0;
    source.addContactsChangeListener(() => told++);
    await source.contactsSync();
    await source.contactsSync();
    await source.contactsSync();
    expect(versions).toEqual(["", "2", "2"]);
    expect(source.contactsList.map((c) => [c.uid, c.name])).toEqual([
      ["b", "B"],
      ["a", "A2"],
      ["c", "C"],
    ]);
    expect(told).toBe(2);
  });
});
