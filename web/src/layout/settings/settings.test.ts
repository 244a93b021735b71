import { describe, expect, it, vi } from "vitest";
import { clearCache, formatCacheSize } from "./cache_size";

describe("cache size", () => {
  it.each([
    [undefined, ""],
    [0, "0 B"],
    [1023, "1023 B"],
    [1536, "2 KB"],
    [1048575, "1024 KB"],
    [1048576, "1.0 MB"],
    [5 * 1048576 + 524288, "5.5 MB"],
  ])("%s bytes shows %j", (bytes, text) => {
    expect(formatCacheSize(bytes)).toBe(text);
  });

  it.each([
    {
      name: "bytes freed",
      clear: async () => 3 * 1048576 + 104858,
      log: ["clear", "avatars", "reload", "success 已清除 3.1 MB 缓存"],
    },
    {
      name: "nothing freed",
      clear: async () => 0,
      log: ["clear", "avatars", "reload", "success 没有可清除的缓存"],
    },
    {
      name: "a failure",
      clear: async () => {
        throw "数据未初始化，请先登录";
      },
      log: ["clear", "error 清除缓存失败", "reload"],
    },
  ])("clearing with $name", async ({ clear, log: expected }) => {
    const log: string[] = [];
    await clearCache({
      clearCache: () => {
        log.push("clear");
        return clear();
      },
      clearAvatarMemory: () => log.push("avatars"),
      reloadSize: () => log.push("reload"),
      toast: (type, text) => log.push(`${type} ${text}`),
    });
    expect(log).toEqual(expected);
  });
});

describe("own record", () => {
  it("copies number, name and sex from the service and saves them", async () => {
    const { refreshOwnRecord } = await import("./profile");
    const { LoginInfo } = await import("../../storage");
    const info = new LoginInfo();
    info.uid = "u_alice";
    const save = vi.spyOn(info, "save").mockImplementation(() => {});
    const get = vi.fn(async () => ({ short_no: "10086", name: "爱丽丝", sex: 1, token: "x" }));
    await refreshOwnRecord(get, info);
    expect(get).toHaveBeenCalledWith("/users/u_alice");
    expect([info.shortNo, info.name, info.sex]).toEqual(["10086", "爱丽丝", 1]);
    expect(save).toHaveBeenCalledOnce();
  });
});
