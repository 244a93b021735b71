// The one queue of message-image fetches: at most five in flight, visible images before
// preloads, one job per message, and a memory of finished fetches so that a shown image is
// answered without a native call. The memory is bounded (least recently used entries go).

import { consoleLogger, type Logger } from "../../lib/log";
import { CacheService } from "../cache/cache_service";
import type { LocalImagePaths } from "../cache/records";
import { LruMap } from "../lib/lru_map";
import { tokenForURL, restBase, type BaseSource } from "../token_scope";

export const MAX_CONCURRENT = 5;
/** Finished fetches remembered; well above the images of any open conversation. */
export const COMPLETED_CAPACITY = 2000;

export interface DownloadJob {
  /** The message's `messageID`, or its `clientMsgNo` before the server acknowledged it. */
  messageId: string;
  url: string;
  currentLocalPath?: string | null;
  token?: string | null;
  priority?: boolean;
  onDone?: (paths: LocalImagePaths) => void;
  onError?: (error: unknown) => void;
}

/** The fetch the queue runs: the cache's `ensureLocalImage`. */
export type EnsureLocalImage = (
  messageId: string,
  url: string,
  currentLocalPath: string | null,
  token: string | null,
) => Promise<LocalImagePaths>;

export interface DownloadQueueOptions {
  ensureLocalImage?: EnsureLocalImage;
  base?: BaseSource;
  capacity?: number;
  logger?: Logger;
}

export class DownloadQueue {
  private static instance: DownloadQueue | undefined;

  static get shared(): DownloadQueue {
    DownloadQueue.instance ??= new DownloadQueue();
    return DownloadQueue.instance;
  }

  private queue: DownloadJob[] = [];
  private readonly inFlightSet = new Set<string>();
  private readonly completedPaths: LruMap<string, LocalImagePaths>;
  private readonly ensure: EnsureLocalImage;
  private readonly base: BaseSource;
  private readonly log: Logger;

  constructor(options: DownloadQueueOptions = {}) {
    this.ensure =
      options.ensureLocalImage ??
      ((id, url, path, token) => CacheService.shared.ensureLocalImage(id, url, path, token));
    this.base = options.base ?? restBase;
    this.completedPaths = new LruMap(options.capacity ?? COMPLETED_CAPACITY);
    this.log = options.logger ?? consoleLogger("[DownloadQueue]");
  }

  get pendingCount(): number {
    return this.queue.length;
  }

  get activeCount(): number {
    return this.inFlightSet.size;
  }

  /** The paths of a finished fetch, if remembered. */
  completed(messageId: string): LocalImagePaths | undefined {
    return this.completedPaths.get(messageId);
  }

  enqueue(job: DownloadJob): void {
    const done = this.completedPaths.get(job.messageId);
    if (done) {
      this.safely(() => job.onDone?.(done));
      return;
    }
    if (this.inFlightSet.has(job.messageId)) return;
    if (this.queue.some((waiting) => waiting.messageId === job.messageId)) return;
    if (job.priority) this.queue.unshift(job);
    else this.queue.push(job);
    this.drain();
  }

  enqueueBatch(visibleIds: ReadonlySet<string>, jobs: readonly DownloadJob[]): void {
    for (const job of jobs) this.enqueue({ ...job, priority: visibleIds.has(job.messageId) });
  }

  /** Removes the waiting jobs of a message; a fetch in flight goes on. */
  cancel(messageId: string): void {
    this.queue = this.queue.filter((job) => job.messageId !== messageId);
  }

  private drain(): void {
    while (this.inFlightSet.size < MAX_CONCURRENT && this.queue.length > 0) {
      const job = this.queue.shift();
      if (!job) break;
      this.inFlightSet.add(job.messageId);
      void this.run(job).finally(() => {
        this.inFlightSet.delete(job.messageId);
        this.drain();
      });
    }
  }

  private async run(job: DownloadJob): Promise<void> {
    let paths: LocalImagePaths;
    try {
      const token = tokenForURL(job.url, job.token, this.base);
      paths = await this.ensure(job.messageId, job.url, job.currentLocalPath ?? null, token);
    } catch (error) {
      if (job.onError) this.safely(() => job.onError?.(error));
      else this.log.warn("image fetch failed", job.messageId, error);
      return;
    }
    this.completedPaths.set(job.messageId, paths);
    this.safely(() => job.onDone?.(paths));
  }

  /** A caller's callback that throws must not stop the queue. */
  private safely(fn: () => void): void {
    try {
      fn();
    } catch (error) {
      this.log.error("callback failed", error);
    }
  }
}
