// The message-image queue against a slow image host: `count` image jobs (a third of them visible,
// every one enqueued twice and once more after it finished) through the page's own
// `DownloadQueue`, whose fetch here is a real HTTP download into a temporary folder (the native
// `ensure_local_image` does the same through the binary). The loopback host answers each image
// after `latency` ms and counts what it is asked for.
// Floor: ⌈count / 5⌉ × latency (five fetches at a time, each taking the latency). Goals: within
// 1.2 × the floor, never more than 5 requests in flight, no image fetched twice.
//   bench/e2e/run images [count] [latency ms]
// This runs in Node, not in the page: the page has no screen yet that queues this many images.

import fs from "node:fs";
import http from "node:http";
import os from "node:os";
import path from "node:path";

import type { LocalImagePaths } from "../../web/src/services/cache/records";
import { DownloadQueue, MAX_CONCURRENT } from "../../web/src/services/images/download_queue";

const count = Number(process.argv[2] ?? 200);
const latencyMs = Number(process.argv[3] ?? 100);
const GOAL_RATIO = 1.2;

interface Host {
  origin: string;
  hits: Map<string, number>;
  peak: () => number;
  close: () => Promise<void>;
}

async function slowImageHost(): Promise<Host> {
  const body = Buffer.alloc(20_000, 7);
  const hits = new Map<string, number>();
  let inFlight = 0;
  let peak = 0;
  const server = http.createServer((req, res) => {
    inFlight += 1;
    peak = Math.max(peak, inFlight);
    hits.set(req.url ?? "", (hits.get(req.url ?? "") ?? 0) + 1);
    setTimeout(() => {
      res.writeHead(200, { "content-type": "image/png", "content-length": body.length });
      res.end(body, () => {
        inFlight -= 1;
      });
    }, latencyMs);
  });
  await new Promise<void>((resolve) => server.listen(0, "127.0.0.1", resolve));
  const address = server.address();
  if (!address || typeof address === "string") throw new Error("no port");
  return {
    origin: `http://127.0.0.1:${address.port}`,
    hits,
    peak: () => peak,
    close: () =>
      new Promise((resolve) => {
        server.closeAllConnections();
        server.close(() => resolve());
      }),
  };
}

async function main(): Promise<void> {
  const host = await slowImageHost();
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), "varnik-bench-images-"));
  const quiet = { info() {}, warn() {}, error() {} } as never;
  const queue = new DownloadQueue({
    base: () => "http://127.0.0.1:1/v1/",
    logger: quiet,
    ensureLocalImage: async (messageId, url): Promise<LocalImagePaths> => {
      const answer = await fetch(url);
      if (!answer.ok) throw new Error(`status ${answer.status}`);
      const file = path.join(folder, `${messageId}.png`);
      await fs.promises.writeFile(file, Buffer.from(await answer.arrayBuffer()));
      return { local_path: file, thumb_path: file };
    },
  });
  try {
    const ids = Array.from({ length: count }, (_, i) => `m${i}`);
    const visible = new Set(ids.filter((_, i) => i % 3 === 0));
    let done = 0;
    let failed = 0;
    const started = performance.now();
    const finished = new Promise<void>((resolve, reject) => {
      const jobs = ids.map((id) => ({
        messageId: id,
        url: `${host.origin}/img/${id}.png`,
        onDone: () => {
          done += 1;
          if (done === count) resolve();
        },
        onError: (error: unknown) => {
          failed += 1;
          reject(error instanceof Error ? error : new Error(String(error)));
        },
      }));
      queue.enqueueBatch(visible, jobs);
      // The same images asked for again while they wait or run: dropped by the queue.
      queue.enqueueBatch(visible, jobs);
    });
    await finished;
    const elapsed = performance.now() - started;
    // Asked for once more after they finished: answered from memory.
    let answered = 0;
    for (const id of ids) {
      queue.enqueue({
        messageId: id,
        url: `${host.origin}/img/${id}.png`,
        onDone: () => answered++,
      });
    }
    const floor = Math.ceil(count / MAX_CONCURRENT) * latencyMs;
    const fetchedTwice = [...host.hits.values()].filter((n) => n > 1).length;
    const ratio = elapsed / floor;
    console.log(
      `image queue: ${count} jobs, host latency ${latencyMs} ms (Node, real DownloadQueue)`,
    );
    console.log(
      `  total         ${elapsed.toFixed(0)} ms   floor ${floor} ms   ratio ${ratio.toFixed(3)} (goal <= ${GOAL_RATIO})`,
    );
    console.log(`  peak in flight ${host.peak()} (goal <= ${MAX_CONCURRENT})`);
    console.log(
      `  requests      ${[...host.hits.values()].reduce((a, b) => a + b, 0)} for ${host.hits.size} images, fetched twice: ${fetchedTwice}`,
    );
    console.log(`  after finish  ${answered}/${count} answered from memory, failed ${failed}`);
    const ok =
      ratio <= GOAL_RATIO &&
      host.peak() <= MAX_CONCURRENT &&
      fetchedTwice === 0 &&
      answered === count;
    console.log(ok ? "  goal met" : "  GOAL MISSED");
    process.exitCode = ok ? 0 : 1;
  } finally {
    await host.close();
    fs.rmSync(folder, { recursive: true, force: true });
  }
}

main().catch((error: unknown) => {
  console.error(error);
  process.exitCode = 1;
});
