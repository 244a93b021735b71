// The global search's view-model: the keyword with its 300 ms debounce (ignoring input-method
// compositions), the tabs and their content filter, paging by 20 and the answers.

import { ProviderListener } from "../data/provider_listener";
import type { ChannelInfo } from "../im/managers/channel_info";
import { Channel, ChannelTypePerson } from "../im/model/channel";
import { readResult, type ContentDecoder, type SearchResult } from "./search_records";

export const SEARCH_LIMIT = 20;
export const SEARCH_DEBOUNCE_MS = 300;
export const FILE_CONTENT_TYPE = 8;

export type TabKey = "all" | "contacts" | "groups" | "files";

export interface SearchTab {
  label: string;
  key: TabKey;
}

export interface SearchDeps {
  post(path: string, body: unknown): Promise<unknown>;
  decode: ContentDecoder;
  toast(text: string): void;
  channelInfo(channel: Channel): ChannelInfo | undefined;
  requestChannelInfo(channel: Channel): void;
  onChannelInfo(listener: (info: ChannelInfo) => void): () => void;
  setTimeout(fn: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
}

function errorMsg(error: unknown): string {
  const msg = (error as { msg?: unknown } | null)?.msg;
  return typeof msg === "string" && msg ? msg : "搜索失败";
}

export class GlobalSearchVM extends ProviderListener {
  keyword = "";
  page = 1;
  readonly limit = SEARCH_LIMIT;
  contentTypes: number[] = [];
  selectedTabKey: TabKey = "all";
  isComposing = false;
  loadMoreing = false;
  loadFinish = false;
  searchResult: SearchResult | undefined;
  private timer: unknown;
  /** Bumped by every new search: an answer of an older one is dropped. */
  private searchGeneration = 0;
  private stopInfo: (() => void) | undefined;

  constructor(
    private readonly deps: SearchDeps,
    readonly channel?: Channel,
  ) {
    super();
  }

  get tabs(): SearchTab[] {
    if (this.channel) {
      return [
        { label: "聊天", key: "all" },
        { label: "文件", key: "files" },
      ];
    }
    return [
      { label: "聊天", key: "all" },
      { label: "联系人", key: "contacts" },
      { label: "群组", key: "groups" },
      { label: "文件", key: "files" },
    ];
  }

  override didMount(): void {
    void this.search();
    this.stopInfo = this.deps.onChannelInfo((info) => {
      if (info.channel.channelType !== ChannelTypePerson) return;
      const uid = info.channel.channelID;
      if (this.searchResult?.messages.some((m) => m.from_uid === uid)) this.notifyListener();
    });
  }

  override didUnMount(): void {
    this.stopInfo?.();
    this.stopInfo = undefined;
    if (this.timer !== undefined) this.deps.clearTimeout(this.timer);
    this.timer = undefined;
    this.searchGeneration++;
    super.didUnMount();
  }

  /** The input changed; ignored while a composition runs. */
  inputChanged(value: string): void {
    if (this.isComposing) return;
    this.setKeyword(value);
  }

  compositionStart(): void {
    this.isComposing = true;
  }

  /** The composition's end counts as one change. */
  compositionEnd(value: string): void {
    this.isComposing = false;
    this.setKeyword(value);
  }

  selectTab(key: TabKey): void {
    this.selectedTabKey = key;
    this.contentTypes = key === "files" ? [FILE_CONTENT_TYPE] : [];
    this.resetPaging();
    this.notifyListener();
    void this.search();
  }

  /** The scrolled list reached its bottom. */
  loadMore(): void {
    if (this.loadMoreing || this.loadFinish) return;
    this.loadMoreing = true;
    this.page += 1;
    this.notifyListener();
    void this.search();
  }

  async search(): Promise<void> {
    const generation = ++this.searchGeneration;
    const more = this.loadMoreing;
    const body: Record<string, unknown> = {
      keyword: this.keyword,
      page: this.page,
      limit: this.limit,
      content_type: this.contentTypes,
    };
    if (this.channel) {
      body.channel_id = this.channel.channelID;
      body.channel_type = this.channel.channelType;
      body.only_message = 1;
    }
    try {
      const answer = readResult(await this.deps.post("/search/global", body), this.deps.decode);
      if (generation !== this.searchGeneration) return;
      if (answer.messages.length < this.limit) this.loadFinish = true;
      if (more && this.searchResult) {
        this.searchResult = {
          ...this.searchResult,
          messages: [...this.searchResult.messages, ...answer.messages],
        };
      } else {
        this.searchResult = answer;
      }
    } catch (error) {
      if (generation !== this.searchGeneration) return;
      this.deps.toast(errorMsg(error));
      // the list shows an empty result rather than waiting for one that will not come
      this.searchResult ??= { friends: [], groups: [], messages: [] };
    }
    this.loadMoreing = false;
    this.notifyListener();
  }

  /** The sender's name of a message row outside person channels; asked for when unknown. */
  senderName(uid: string): string | undefined {
    if (!uid) return undefined;
    const channel = new Channel(uid, ChannelTypePerson);
    const info = this.deps.channelInfo(channel);
    if (!info) {
      this.deps.requestChannelInfo(channel);
      return undefined;
    }
    const display = info.orgData.displayName;
    return typeof display === "string" && display ? display : info.title;
  }

  private setKeyword(value: string): void {
    this.keyword = value;
    this.resetPaging();
    this.notifyListener();
    if (this.timer !== undefined) this.deps.clearTimeout(this.timer);
    this.timer = this.deps.setTimeout(() => {
      this.timer = undefined;
      void this.search();
    }, SEARCH_DEBOUNCE_MS);
  }

  private resetPaging(): void {
    this.page = 1;
    this.loadFinish = false;
    this.loadMoreing = false;
    this.searchResult = undefined;
    this.searchGeneration++;
  }
}
