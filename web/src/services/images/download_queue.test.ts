import { describe, expect, it, vi } from "vitest";
import type { LocalImagePaths } from "../cache/records";
import { DownloadQueue, MAX_CONCURRENT, type DownloadJob } from "./download_queue";

interface Pending {
  id: string;
  token: string | null;
  resolve: (paths: LocalImagePaths) => void;
  reject: (error: unknown) => void;
}

function harness(capacity?: number) {
  const started: Pending[] = [];
  const queue = new DownloadQueue({
    capacity,
    base: () => "http://chat.test/v1/",
    logger: { info: () => {}, warn: () => {}, error: () => {} },
    ensureLocalImage: (id, _url, _path, token) =>
      new Promise((resolve, reject) => started.push({ id, token, resolve, reject })),
  });
  return { queue, started };
}

const paths = (id: string): LocalImagePaths => ({ local_path: `/f/${id}`, thumb_path: `/t/${id}` });
const job = (messageId: string, over: Partial<DownloadJob> = {}): DownloadJob => ({
  messageId,
  url: `http://chat.test/v1/file/${messageId}.png`,
  token: "tok",
  ...over,
});
const flush = () => new Promise((r) => setTimeout(r, 0));

describe("DownloadQueue", () => {
  it("runs at most five; priority jobs go before earlier preloads", async () => {
    const { queue, started } = harness();
    queue.enqueue(job("pre", { priority: false }));
    for (let i = 0; i < 6; i++) queue.enqueue(job(`p${i}`, { priority: true }));
    expect(queue.activeCount).toBe(MAX_CONCURRENT);
    expect(started.map((s) => s.id)).toEqual(["pre", "p0", "p1", "p2", "p3"]);
    started[1]?.resolve(paths("p0"));
    await flush();
    expect(started[5]?.id).toBe("p5");
    started[2]?.resolve(paths("p1"));
    await flush();
    expect(started[6]?.id).toBe("p4");
  });

  it("one job per message: duplicates are dropped, the first job's onDone alone is called", async () => {
    const { queue, started } = harness();
    const first = vi.fn();
    const second = vi.fn();
    queue.enqueue(job("m", { onDone: first }));
    queue.enqueue(job("m", { onDone: second }));
    expect(started).toHaveLength(1);
    started[0]?.resolve(paths("m"));
    await flush();
    expect(first).toHaveBeenCalledWith(paths("m"));
    expect(second).not.toHaveBeenCalled();
    const again = vi.fn();
    queue.enqueue(job("m", { onDone: again }));
    expect(again).toHaveBeenCalledWith(paths("m"));
    expect(started).toHaveLength(1);
  });

  it("a waiting preload keeps its place when the priority job of its message arrives; cancel removes it", () => {
    const { queue, started } = harness();
    for (let i = 0; i < 5; i++) queue.enqueue(job(`busy${i}`));
    queue.enqueue(job("a"));
    queue.enqueue(job("b"));
    queue.enqueue(job("b", { priority: true }));
    expect(queue.pendingCount).toBe(2);
    queue.cancel("b");
    queue.cancel("busy0");
    expect(queue.pendingCount).toBe(1);
    expect(queue.activeCount).toBe(5);
    expect(started).toHaveLength(5);
  });

  it("a failure calls onError and is not remembered", async () => {
    const { queue, started } = harness();
    const onError = vi.fn();
    queue.enqueue(job("m", { onError }));
    started[0]?.reject("Failed to download image: x");
    await flush();
    expect(onError).toHaveBeenCalledWith("Failed to download image: x");
    queue.enqueue(job("m"));
    expect(started).toHaveLength(2);
  });

  it("passes the token only to the chat service's origin", () => {
    const { queue, started } = harness();
    queue.enqueue(job("own"));
    queue.enqueue(job("other", { url: "http://images.elsewhere.test/x.png" }));
    expect(started.map((s) => s.token)).toEqual(["tok", null]);
  });

  it("finished paths are bounded", async () => {
    const { queue, started } = harness(3);
    for (const id of ["a", "b", "c", "d"]) {
      queue.enqueue(job(id));
      started[started.length - 1]?.resolve(paths(id));
      await flush();
    }
    expect(queue.completed("a")).toBeUndefined();
    expect(queue.completed("d")).toEqual(paths("d"));
  });
});
