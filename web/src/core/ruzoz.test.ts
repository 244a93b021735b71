// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { ConnectStatus, noImLink, type ConnectStatus as Status, type ImLink } from "./im_link";
import { RUZoz } from "./ruzoz";
import type { CommonDataSource } from "./data_source";
import { wrapContext } from "../data/wrap_context";
import { ChannelInfo } from "../im/managers/channel_info";
import { Channel } from "../im/model/channel";
import { eventually } from "../lib/testing/eventually";

function fakeIm() {
  const calls: string[] = [];
  let listener: ((s: Status, code: number) => void) | undefined;
  let source: (() => Promise<string | undefined>) | undefined;
  const im: ImLink = {
    ...noImLink,
    connect: (uid, token) => calls.push(`connect ${uid} ${token}`),
    setAddressSource: (s) => {
      source = s;
    },
    onStatus: (l) => {
      listener = l;
      return () => {
        listener = undefined;
      };
    },
    setDeviceId: (id) => calls.push(`device ${id}`),
  };
  return {
    im,
    calls,
    status: (s: Status, code = 0) => listener?.(s, code),
    address: () => source?.() ?? Promise.resolve(undefined),
  };
}

describe("the signed-in session", () => {
  let fake: ReturnType<typeof fakeIm>;
  let switched: (() => void) | undefined;

  beforeEach(() => {
    localStorage.clear();
    localStorage.setItem("uid", "u_alice");
    localStorage.setItem("token", "token-alice");
    localStorage.setItem("deviceId", "dev-1");
    fake = fakeIm();
    RUZoz.im = fake.im;
    const calls = fake.calls;
    RUZoz.native = {
      switchUserData: (uid) => {
        calls.push(`switch_user_data ${uid}`);
        return new Promise((resolve) => {
          switched = () => resolve(null);
        });
      },
      switchToMainWindow: async () => null,
      switchToLoginWindow: async () => null,
      publishGatewayEvent: async () => null,
    };
    RUZoz.session = {
      cacheStoredChannelInfo: async () => void calls.push("stored channel information"),
      startSync: () => calls.push("startSync"),
      stopSync: () => calls.push("stopSync"),
      syncProhibitWords: () => calls.push("words"),
    };
    const source: CommonDataSource = {
      contactsSync: async () => {
        calls.push("contacts");
        return [];
      },
      imConnectAddrs: async () => {
        calls.push("addrs");
        return ["ws://a/im", "ws://b/im"];
      },
      getImageURL: (p) => p,
    };
    RUZoz.dataSource.commonDataSource = source;
    vi.spyOn(RUZoz.apiClient, "get").mockImplementation(async (path: string) => {
      calls.push(`GET ${path}`);
      return path.startsWith("/user/devices/") ? { id: 42 } : { revoke_second: 60 };
    });
    RUZoz.shared.logoutHandler = async (signInError) => {
      calls.push(signInError === undefined ? "logout" : `logout: ${signInError}`);
    };
  });

  afterEach(() => vi.restoreAllMocks());

  it("starts once the user's store is open: sync, IM link, contacts, words, device record", async () => {
    RUZoz.loginInfo.load();
    RUZoz.shared.loadDeviceIdentity("test-agent");
    const started = RUZoz.shared.startMain();
    await Promise.resolve();
    expect(fake.calls).toEqual(["switch_user_data u_alice"]);
    switched?.();
    await started;
    await eventually(() => expect(fake.calls).toContain("device 42"));
    expect(fake.calls).toEqual([
      "switch_user_data u_alice",
      "stored channel information",
      "startSync",
      "connect u_alice token-alice",
      "contacts",
      "words",
      "GET /user/devices/dev-1",
      "device 42",
    ]);
  });

  it("connects the IM link only once the stored channel information is cached", async () => {
    let cached: () => void = () => {};
    RUZoz.session.cacheStoredChannelInfo = () =>
      new Promise<void>((resolve) => {
        fake.calls.push("reading the stored channel information");
        cached = resolve;
      });
    RUZoz.loginInfo.load();
    const started = RUZoz.shared.startMain();
    switched?.();
    await eventually(() => expect(fake.calls).toContain("reading the stored channel information"));
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(fake.calls.some((c) => c.startsWith("connect"))).toBe(false);
    cached();
    await started;
    expect(fake.calls).toContain("connect u_alice token-alice");
  });

  it("a store that cannot be opened ends the session before it starts, with the error", async () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    RUZoz.native.switchUserData = (uid) => {
      fake.calls.push(`switch_user_data ${uid}`);
      return Promise.reject("file is not a database");
    };
    RUZoz.loginInfo.load();
    await RUZoz.shared.startMain();
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(fake.calls).toEqual(["switch_user_data u_alice", "logout: file is not a database"]);
  });

  describe("a sign-out while the user's store opens", () => {
    /** switch_user_data answered only when told to, per user. */
    function heldSwitches() {
      const pending = new Map<string, { ok: () => void; fail: (error: string) => void }>();
      RUZoz.native.switchUserData = (uid) => {
        fake.calls.push(`switch_user_data ${uid}`);
        return new Promise((resolve, reject) => {
          pending.set(uid, { ok: () => resolve(null), fail: reject });
        });
      };
      return (uid: string) => {
        const held = pending.get(uid);
        if (!held) throw new Error(`no switch for ${uid}`);
        return held;
      };
    }
    const signIn = (uid: string) => {
      localStorage.setItem("uid", uid);
      localStorage.setItem("token", `token-${uid}`);
      RUZoz.loginInfo.load();
    };
    // what the sign-out leaves of the sign-in record
    const signOut = () => RUZoz.loginInfo.logout();

    it("starts neither the sync layer nor the IM link", async () => {
      const switchOf = heldSwitches();
      signIn("u_alice");
      const started = RUZoz.shared.startMain();
      signOut();
      switchOf("u_alice").ok();
      await started;
      await new Promise((resolve) => setTimeout(resolve, 0));
      expect(fake.calls).toEqual(["switch_user_data u_alice"]);
    });

    it("a sign-in as another user meanwhile gets its own start-up, not the first one's", async () => {
      vi.spyOn(console, "error").mockImplementation(() => {});
      const switchOf = heldSwitches();
      signIn("u_alice");
      const alice = RUZoz.shared.startMain();
      signOut();
      signIn("u_bob");
      const bob = RUZoz.shared.startMain();
      // Alice's store answers last, or fails: neither starts anything nor signs Bob out
      switchOf("u_bob").ok();
      await bob;
      switchOf("u_alice").fail("file is not a database");
      await alice;
      await eventually(() => expect(fake.calls).toContain("device 42"));
      expect(fake.calls.filter((c) => !c.startsWith("GET"))).toEqual([
        "switch_user_data u_alice",
        "switch_user_data u_bob",
        "stored channel information",
        "startSync",
        "connect u_bob token-u_bob",
        "contacts",
        "words",
        "device 42",
      ]);
    });
  });

  it("does nothing without a common data source (the login window)", async () => {
    RUZoz.dataSource.commonDataSource = undefined;
    await RUZoz.shared.startMain();
    expect(fake.calls).toEqual([]);
  });

  it("a kick or a refused token signs out; a lost link moves on to the next address", async () => {
    RUZoz.shared.startup("test-agent");
    switched?.();
    expect(await fake.address()).toBe("ws://a/im");
    expect(RUZoz.shared.addrUsed).toBe(true);
    fake.status(ConnectStatus.Disconnect);
    expect(RUZoz.shared.wsaddrs).toEqual(["ws://b/im", "ws://a/im"]);
    expect(RUZoz.shared.addrUsed).toBe(false);
    expect(await fake.address()).toBe("ws://b/im");
    expect(fake.calls.filter((c) => c === "addrs")).toHaveLength(1);

    fake.status(ConnectStatus.ConnectFail, 3);
    expect(fake.calls).not.toContain("logout");
    fake.status(ConnectStatus.ConnectFail, 2);
    fake.status(ConnectStatus.ConnectKick, 12);
    expect(fake.calls.filter((c) => c === "logout")).toHaveLength(2);
  });

  it("avatars: a channel's logo when its information has one, else the REST path by type; the wraps use the same rule", () => {
    localStorage.setItem("channelAvatarTag:2g1", "7");
    RUZoz.apiClient.config.apiURL = "http://api.test/v1/";
    RUZoz.im = {
      ...fake.im,
      getChannelInfo: (c) => {
        const info = new ChannelInfo();
        info.logo = c.channelID === "g1" ? "file/g1.png" : "";
        return info;
      },
    };
    const source = RUZoz.dataSource.commonDataSource;
    if (source) source.getImageURL = (path) => `http://files.test/${path}`;
    RUZoz.shared.startup("test-agent");
    const cases: [Channel, string][] = [
      [new Channel("g1", 2), "http://files.test/file/g1.png?v=7"],
      [new Channel("g2", 2), "http://api.test/v1/groups/g2/avatar?v="],
      [new Channel("u_bob", 1), "http://api.test/v1/users/u_bob/avatar?v="],
      [new Channel("c1", 9), ""],
    ];
    for (const [channel, address] of cases) {
      expect(RUZoz.shared.avatarChannel(channel)).toBe(address);
      expect(wrapContext().avatarChannel(channel)).toBe(address);
    }
    expect(wrapContext().avatarTag(new Channel("g1", 2))).toBe("7");
    expect(wrapContext().loginUID()).toBe("u_alice");
    expect(wrapContext().channelInfo(new Channel("g1", 2))?.logo).toBe("file/g1.png");
  });
});

describe("the open channel", () => {
  afterEach(() => {
    RUZoz.shared.openChannel = undefined;
  });

  it("opening a conversation tells the open channel's watchers, and does not redraw the application", async () => {
    const redraws = vi.fn();
    RUZoz.shared.listen(redraws);
    const heard: (string | undefined)[] = [];
    const stop = RUZoz.shared.watchOpenChannel(() =>
      heard.push(RUZoz.shared.openChannel?.channelID),
    );
    try {
      const bob = { channelID: "u_bob", channelType: 1 };
      RUZoz.endpoints.showConversation(bob);
      RUZoz.shared.openChannel = bob; // the screen setting the same channel again
      RUZoz.shared.openChannel = undefined;
      stop();
      RUZoz.shared.openChannel = { channelID: "u_carol", channelType: 1 };
      await Promise.resolve();
      expect(heard).toEqual(["u_bob", undefined]);
      expect(redraws).not.toHaveBeenCalled();
    } finally {
      stop();
      RUZoz.shared.listen(undefined);
    }
  });
});
