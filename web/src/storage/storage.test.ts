import { describe, expect, it } from "vitest";
import { LoginInfo } from "./login_info";
import { StorageKeys, StorageService } from "./storage_service";
import { MemoryStore } from "./testing/memory_store";

function filled() {
  const store = new MemoryStore();
  const service = new StorageService(store);
  const entries: Record<string, string> = {
    "theme-mode": "1",
    deviceId: "d",
    NotificationIsClose: "1",
    token: "t",
    uid: "u",
    app_id: "a",
    role: "r",
    is_work: "1",
    name: "n",
    short_no: "s",
    sex: "1",
    nameCard: "kept: begins with a sign-in prefix",
    prohibitwords: "[]",
    showImages: "[]",
    channelAvatarTag: "1",
    [StorageKeys.channelAvatarTagOf(2, "g1")]: "2",
    [StorageKeys.channelAvatarDownloadedTagOf(2, "g1")]: "2",
    [StorageKeys.friendApplys("u")]: "[]",
    [StorageKeys.friendApplysUnreadCount("u")]: "3",
    [StorageKeys.pinnedMessages(2, "g1")]: "[]",
    [StorageKeys.pinnedVersion(2, "g1")]: "7",
    [StorageKeys.unpostedRedEnvelope("u", 2, "g1", "re1")]: "paid",
    [StorageKeys.unpostedRedEnvelopeBefore("u", 2, "g1")]: "paid earlier",
    "theme-mode-x": "not global: exact names only",
  };
  for (const [k, v] of Object.entries(entries)) store.setItem(k, v);
  return { store, service };
}

describe("clearUserCache and sign-out", () => {
  const survivors = [
    "theme-mode",
    "deviceId",
    "NotificationIsClose",
    "token",
    "uid",
    "app_id",
    "role",
    "is_work",
    "name",
    "short_no",
    "sex",
    "nameCard",
    // paid red envelopes whose message did not go out: the user's money, offered at the next
    // sign-in of the same user
    "u-unposted-red-envelope:2:g1:re1",
    "u-unposted-red-envelope:2g1",
  ];

  it("keeps the global keys and the sign-in prefixes, removes every per-user key", () => {
    const { store, service } = filled();
    service.clearUserCache();
    expect(Object.keys(store.entries()).sort()).toEqual([...survivors].sort());
  });

  it.each([
    ["u-friend-applys-unread-count", false],
    ["ufriendApplys", false],
    ["channelAvatarTag:2g1", false],
    ["vn_pinned_version_2_g1", false],
    ["uid_extra", true],
    ["sexy", true],
    ["deviceId", true],
    ["deviceIdOld", false],
    ["u_9-unposted-red-envelope:2:g1:re1", true],
    ["u_9-unposted-red-envelope:2g1", true],
    ["u_9-unposted-red-envelope", false],
  ])("key %s survives: %s", (key, survives) => {
    const store = new MemoryStore();
    store.setItem(key, "v");
    new StorageService(store).clearUserCache();
    expect(store.getItem(key) !== null).toBe(survives);
  });

  it("signing out clears the per-user keys and then the record; the global keys survive", () => {
    const { store, service } = filled();
    const info = new LoginInfo(service);
    info.load();
    service.clearUserCache();
    info.logout();
    expect(store.entries()).toEqual({
      "theme-mode": "1",
      deviceId: "d",
      NotificationIsClose: "1",
      nameCard: "kept: begins with a sign-in prefix",
      "u-unposted-red-envelope:2:g1:re1": "paid",
      "u-unposted-red-envelope:2g1": "paid earlier",
    });
    expect([
      info.token,
      info.uid,
      info.name,
      info.appID,
      info.role,
      info.shortNo,
      info.isWork,
      info.sex,
    ]).toEqual([undefined, undefined, undefined, "", "", "", false, 0]);
    expect(info.isLogined()).toBe(false);
  });

  it("the login window's start removes every key with a sign-in prefix", () => {
    const { store, service } = filled();
    // a user whose id begins like a sign-in key keeps the envelopes paid
    const paid = StorageKeys.unpostedRedEnvelope("name7", 2, "g1", "re1");
    store.setItem(paid, "paid");
    service.clearLoginKeys();
    expect(store.getItem("token")).toBeNull();
    expect(store.getItem("nameCard")).toBeNull();
    expect(store.getItem("prohibitwords")).toBe("[]");
    expect(store.getItem(paid)).toBe("paid");
    const info = new LoginInfo(service);
    info.load();
    expect(info.isLogined()).toBe(false);
  });
});

describe("LoginInfo", () => {
  it.each([
    [1, true, "1", "1"],
    [0, false, "0", "0"],
    [2, false, "0", "0"],
  ])("save with sex %i and isWork %s stores %s/%s", (sex, isWork, sexText, workText) => {
    const store = new MemoryStore();
    const info = new LoginInfo(new StorageService(store));
    Object.assign(info, { uid: "u", token: "t", name: "n", shortNo: "s", appID: "a", sex, isWork });
    info.save();
    expect(store.entries()).toEqual({
      app_id: "a",
      short_no: "s",
      uid: "u",
      token: "t",
      name: "n",
      role: "",
      is_work: workText,
      sex: sexText,
    });
  });

  it("an unset record saves empty texts", () => {
    const store = new MemoryStore();
    new LoginInfo(new StorageService(store)).save();
    expect(store.entries()).toMatchObject({ uid: "", token: "", name: "", is_work: "0", sex: "0" });
  });

  it.each([
    [{}, ["", "", "", "", "", ""], false, 0, false],
    [{ token: "t", uid: "u", is_work: "1", sex: "1" }, ["u", "", "t", "", "", ""], true, 1, true],
    [{ token: "", is_work: "true", sex: "2" }, ["", "", "", "", "", ""], false, 0, false],
  ])("load %j", (entries, texts, isWork, sex, logined) => {
    const store = new MemoryStore();
    for (const [k, v] of Object.entries(entries)) store.setItem(k, v as string);
    const info = new LoginInfo(new StorageService(store));
    info.load();
    expect([info.uid, info.shortNo, info.token, info.name, info.appID, info.role]).toEqual(texts);
    expect([info.isWork, info.sex, info.isLogined()]).toEqual([isWork, sex, logined]);
  });

  it("reports which keys it found, never the token", () => {
    const store = new MemoryStore();
    store.setItem("token", "secret");
    const info = new LoginInfo(new StorageService(store));
    expect(info.presentKeys()).toEqual(["token"]);
    expect(JSON.stringify(info.presentKeys())).not.toContain("secret");
  });

  it("plain access goes to the shared store", () => {
    const store = new MemoryStore();
    const info = new LoginInfo(new StorageService(store));
    info.setStorageItem("k", "v");
    expect(info.getStorageItem("k")).toBe("v");
    info.removeStorageItem("k");
    expect(info.getStorageItem("k")).toBeNull();
  });
});
