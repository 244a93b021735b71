import { describe, expect, it, vi } from "vitest";
import { Channel } from "../../im/model/channel";
import { StorageKeys, StorageService } from "../../storage/storage_service";
import { MemoryStore } from "../../storage/testing/memory_store";
import { pathToAssetUrl } from "./asset_url";
import { AVATAR_PLACEHOLDER, AvatarCache, type AvatarEnv } from "./avatar_cache";

function harness() {
  const storage = new StorageService(new MemoryStore());
  const listeners: ((c: Channel) => void)[] = [];
  const env: AvatarEnv = {
    avatarTag: (c) =>
      storage.getItem(StorageKeys.channelAvatarTagOf(c.channelType, c.channelID)) ?? "",
    remoteAvatarURL: (c) => `http://chat.test/v1/users/${c.channelID}/avatar`,
    token: () => "tok",
    watchChannelInfo: (l) => {
      listeners.push(l);
      return () => listeners.splice(listeners.indexOf(l), 1);
    },
  };
  const download = vi.fn(
    (id: string, type: number, _url: string, _token: string | null, _force: boolean) =>
      new Promise<string>((resolve) =>
        setTimeout(() => resolve(`/data/avatars/${id}_${type}.jpg`), 1),
      ),
  );
  const cache = new AvatarCache(env, {
    download,
    storage,
    base: () => "http://chat.test/v1/",
    convertFileSrc: (p) => "varnik-file://localhost/" + encodeURIComponent(p),
    logger: { debug: () => {} },
  });
  return { cache, download, storage, env };
}

const user = new Channel("u1", 1);

describe("AvatarCache", () => {
  it("twenty rows of one user resolving together make one download_avatar", async () => {
    const { cache, download } = harness();
    const urls = await Promise.all(Array.from({ length: 20 }, () => cache.resolve(user)));
    expect(download).toHaveBeenCalledTimes(1);
    expect(download).toHaveBeenCalledWith(
      "u1",
      1,
      "http://chat.test/v1/users/u1/avatar",
      "tok",
      false,
    );
    expect(new Set(urls).size).toBe(1);
    expect(urls[0]).toBe("varnik-file://localhost/%2Fdata%2Favatars%2Fu1_1.jpg");
    expect(cache.initialSource(user)).toBe(urls[0]);
    await cache.resolve(user);
    expect(download).toHaveBeenCalledTimes(1);
  });

  it("a changed tag forces a fresh download and the URL carries the new v", async () => {
    const { cache, download, storage } = harness();
    await cache.resolve(user);
    storage.setItem(StorageKeys.channelAvatarTagOf(1, "u1"), "v 2");
    expect(cache.initialSource(user)).toBe(AVATAR_PLACEHOLDER);
    const url = await cache.resolve(user);
    expect(download.mock.calls[1]?.[4]).toBe(true);
    expect(url?.endsWith("?v=v%202")).toBe(true);
    expect(storage.getItem(StorageKeys.channelAvatarDownloadedTagOf(1, "u1"))).toBe("v 2");
    cache.clearAvatarMemoryCache();
    await cache.resolve(user);
    expect(download.mock.calls[2]?.[4]).toBe(false);
  });

  it("forced and unforced downloads of one channel run separately", () => {
    const { cache, download } = harness();
    void cache.ensureAvatarLocal(user, "http://chat.test/v1/a", true);
    void cache.ensureAvatarLocal(user, "http://chat.test/v1/a", false);
    void cache.ensureAvatarLocal(user, "http://chat.test/v1/a", true);
    return Promise.resolve().then(() => expect(download).toHaveBeenCalledTimes(2));
  });

  it("an avatar on another host never gets the token", async () => {
    const { cache, download } = harness();
    await cache.ensureAvatarLocal(user, "http://127.0.0.2:9000/evil.png", false);
    expect(download.mock.calls[0]?.[3]).toBeNull();
  });

  it("a failed download answers nothing and a later resolution tries again", async () => {
    const { cache, download } = harness();
    download.mockImplementationOnce(() => Promise.reject("response body is not an image"));
    expect(await cache.resolve(user)).toBeUndefined();
    expect(await cache.resolve(user)).toBeDefined();
    expect(download).toHaveBeenCalledTimes(2);
  });
});

describe("pathToAssetUrl", () => {
  it.each([
    ["", (p: string) => p, undefined],
    ["C:\\Users\\a\\x.jpg", undefined, "C:\\Users\\a\\x.jpg"],
    [
      "C:\\Users\\a\\x.jpg",
      () => {
        throw new Error("no");
      },
      "C:/Users/a/x.jpg",
    ],
    ["C:\\a\\x.jpg", (p: string) => `conv:${p}`, "conv:C:/a/x.jpg"],
  ])("%s", (path, convert, url) => {
    expect(pathToAssetUrl(path, convert ?? (null as unknown as undefined))).toBe(url);
  });
});
