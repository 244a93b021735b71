import { describe, expect, it, vi } from "vitest";
import { silentLogger } from "../../lib/log";
import { MemoryStore } from "../../storage/testing/memory_store";
import { ProhibitwordsService } from "./prohibit_words_service";

function serviceWith(store: MemoryStore, answer: () => Promise<unknown>) {
  const fetchSince = vi.fn((_version: number) => answer());
  const service = new ProhibitwordsService({ store, fetchSince, logger: silentLogger });
  return { service, fetchSince };
}

describe("ProhibitwordsService", () => {
  it("asks from the stored last version and appends only newer records", async () => {
    const store = new MemoryStore();
    store.setItem("prohibitwords", JSON.stringify([{ content: "ab", version: 3, id: 1 }]));
    const { service, fetchSince } = serviceWith(store, async () => [
      { content: "ab", version: 3 },
      { content: "cd", version: 4, extra: "kept" },
    ]);
    await service.sync();
    expect(fetchSince).toHaveBeenCalledWith(3);
    expect(JSON.parse(store.getItem("prohibitwords") ?? "")).toEqual([
      { content: "ab", version: 3, id: 1 },
      { content: "cd", version: 4, extra: "kept" },
    ]);
    expect(service.filter("abcd")).toBe("****");
  });

  it("a second sync with the same answer adds nothing", async () => {
    const store = new MemoryStore();
    const { service } = serviceWith(store, async () => [{ content: "ab", version: 1 }]);
    await service.sync();
    const first = store.getItem("prohibitwords");
    await service.sync();
    expect(store.getItem("prohibitwords")).toBe(first);
    expect(JSON.parse(first ?? "")).toHaveLength(1);
  });

  it("keeps the stored words when the request fails, starting from version 0", async () => {
    const store = new MemoryStore();
    store.setItem("prohibitwords", JSON.stringify([{ content: "xy" }]));
    const { service, fetchSince } = serviceWith(store, () => Promise.reject(new Error("down")));
    await service.sync();
    expect(fetchSince).toHaveBeenCalledWith(0);
    expect(service.filter("axy")).toBe("a**");
  });

  it("stops before the request when the stored text is not JSON", async () => {
    const store = new MemoryStore();
    store.setItem("prohibitwords", "{not json");
    const { service, fetchSince } = serviceWith(store, async () => []);
    await service.sync();
    expect(fetchSince).not.toHaveBeenCalled();
    expect(store.getItem("prohibitwords")).toBe("{not json");
  });

  it("answers values that are not non-empty texts unchanged, absent ones as the empty text", () => {
    const { service } = serviceWith(new MemoryStore(), async () => []);
    expect(service.filter("")).toBe("");
    expect(service.filter(undefined)).toBe("");
    expect(service.filter(null)).toBe("");
    expect(service.filter(12)).toBe(12);
  });
});
