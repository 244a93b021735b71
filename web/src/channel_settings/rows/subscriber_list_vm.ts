// The paged, searchable member list of a group: 10 a page, the first request 250 ms after the
// list is shown, later pages appended without members already listed; a search starts again
// at page 1 at once. An answer to an older search or page is dropped. Loading more waits for the
// first page: a fill check before it would skip page 1.

import { ProviderListener } from "../../data/provider_listener";
import type { Subscriber } from "../../im/managers/channel_info";
import type { Channel } from "../../im/model/channel";
import { consoleLogger, type Logger } from "../../lib/log";

export const MEMBER_PAGE_LIMIT = 10;
export const FIRST_REQUEST_DELAY_MS = 250;

export type MemberPageFetch = (
  channel: Channel,
  query: { page: number; limit: number; keyword: string },
) => Promise<Subscriber[]>;

export class SubscriberListVM extends ProviderListener {
  subscribers: Subscriber[] = [];
  currPage = 1;
  readonly limit = MEMBER_PAGE_LIMIT;
  loading = false;
  hasMore = true;
  keyword = "";
  private requestGeneration = 0;
  /** Page 1 has been asked for: before it, there is no next page to load. */
  private started = false;
  private firstTimer: ReturnType<typeof setTimeout> | undefined;

  constructor(
    readonly channel: Channel,
    private readonly fetchPage: MemberPageFetch,
    private readonly log: Logger = consoleLogger("【SubscriberList】"),
  ) {
    super();
  }

  override didMount(): void {
    this.firstTimer = setTimeout(() => {
      this.firstTimer = undefined;
      void this.request();
    }, FIRST_REQUEST_DELAY_MS);
  }

  override didUnMount(): void {
    if (this.firstTimer) clearTimeout(this.firstTimer);
    this.firstTimer = undefined;
    this.requestGeneration++;
    super.didUnMount();
  }

  loadMore(): void {
    if (!this.started || this.loading || !this.hasMore) return;
    this.currPage += 1;
    void this.request();
  }

  search(keyword: string): void {
    if (this.firstTimer) clearTimeout(this.firstTimer);
    this.firstTimer = undefined;
    this.keyword = keyword;
    this.currPage = 1;
    this.subscribers = [];
    this.hasMore = true;
    void this.request();
  }

  async request(): Promise<void> {
    const generation = ++this.requestGeneration;
    const page = this.currPage;
    this.started = true;
    this.loading = true;
    this.notifyListener();
    try {
      const members = await this.fetchPage(this.channel, {
        page,
        limit: this.limit,
        keyword: this.keyword,
      });
      if (generation !== this.requestGeneration) return;
      this.hasMore = members.length >= this.limit;
      if (page === 1) {
        this.subscribers = members;
      } else {
        const listed = new Set(this.subscribers.map((m) => m.uid));
        this.subscribers = [...this.subscribers, ...members.filter((m) => !listed.has(m.uid))];
      }
    } catch (error) {
      if (generation !== this.requestGeneration) return;
      this.hasMore = false;
      this.log.error("获取群成员失败", error);
    }
    this.loading = false;
    this.notifyListener();
  }
}
