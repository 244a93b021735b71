// The members of the open group: loaded from the channel manager's cache, synchronised (an
// organisation's first page from the REST API instead), reloaded when they change, and the
// first members' names fetched ahead so rows show names at once.

import { serviceLogo } from "../../api/url";
import { Channel, ChannelTypePerson } from "../../im/model/channel";
import { ChannelInfo, type Subscriber } from "../../im/managers/channel_info";
import type { ConversationVMDeps } from "./ports";

type MemberDeps = Pick<
  ConversationVMDeps<never>,
  "im" | "subscribers" | "markChannelInfoFresh" | "logger"
>;

const ORGANISATION_MEMBER_PAGE = 100;
const PREFETCH_MEMBER_PAGE = 200;

export class ConversationMembers {
  /** Members of the group, for mentions. */
  subscribers: Subscriber[] = [];

  constructor(
    private readonly channel: Channel,
    private readonly deps: MemberDeps,
    private readonly changed: () => void,
  ) {}

  mount(): void {
    this.deps.im.addSubscriberChangeListener(this.onChange);
    void this.load();
    void this.prefetchNames();
  }

  unmount(): void {
    this.deps.im.removeSubscriberChangeListener(this.onChange);
  }

  reload(): void {
    this.subscribers = this.deps.im.getSubscribes(this.channel);
    this.changed();
  }

  withUID(uid: string): Subscriber | undefined {
    return this.subscribers.find((s) => s.uid === uid);
  }

  /** Names of the first 200 members whose information is not cached yet. */
  async prefetchNames(): Promise<void> {
    const { im } = this.deps;
    let page: Subscriber[];
    try {
      page = await this.deps.subscribers(this.channel, { page: 1, limit: PREFETCH_MEMBER_PAGE });
    } catch (error) {
      this.deps.logger.warn("预取群成员名录失败", error);
      return;
    }
    for (const member of page) {
      if (!member.uid) continue;
      const name = member.remark.trim() ? member.remark : member.name;
      if (!name.trim()) continue;
      const person = new Channel(member.uid, ChannelTypePerson);
      if (im.getChannelInfo(person)) continue;
      const info = new ChannelInfo();
      info.channel = person;
      info.title = name;
      info.logo = serviceLogo("", person);
      info.orgData = { displayName: name };
      im.setChannleInfoForCache(info);
      im.notifyChannelInfoListeners(info);
      this.deps.markChannelInfoFresh(person);
    }
  }

  private async load(): Promise<void> {
    const { im } = this.deps;
    let info = im.getChannelInfo(this.channel);
    if (!info) {
      await im.fetchChannelInfo(this.channel).catch(() => undefined);
      info = im.getChannelInfo(this.channel);
    }
    this.reload();
    try {
      if (info?.orgData.group_type === 1) {
        const page = { page: 1, limit: ORGANISATION_MEMBER_PAGE };
        im.setSubscribes(this.channel, await this.deps.subscribers(this.channel, page));
      } else {
        const synced = await im.syncSubscribes(this.channel);
        if (!synced.ok) this.deps.logger.warn("[ConversationVM] members", synced.error);
      }
    } catch (error) {
      this.deps.logger.warn("[ConversationVM] members", error);
    }
  }

  private readonly onChange = (channel: Channel): void => {
    if (channel.isEqual(this.channel)) this.reload();
  };
}
