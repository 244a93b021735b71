// The members of the open group: loaded from the channel manager's cache, synchronised (an
// organisation's first page from the REST API instead), reloaded when they change, and the
// first members' names fetched ahead so rows show names at once.

import { Channel, ChannelTypePerson } from "../../im/model/channel";
import { ChannelInfo, type Subscriber } from "../../im/managers/channel_info";
import type { Logger } from "../../lib/log";
import type { MemberPort } from "./ports";

const ORGANISATION_MEMBER_PAGE = 100;
const PREFETCH_MEMBER_PAGE = 200;

export class ConversationMembers {
  /** Members of the group, for mentions. */
  subscribers: Subscriber[] = [];

  constructor(
    private readonly channel: Channel,
    private readonly port: MemberPort,
    private readonly logger: Logger,
    private readonly changed: () => void,
  ) {}

  mount(): void {
    this.port.addSubscriberChangeListener(this.onChange);
    void this.load();
    void this.prefetchNames();
  }

  unmount(): void {
    this.port.removeSubscriberChangeListener(this.onChange);
  }

  reload(): void {
    this.subscribers = this.port.getSubscribes(this.channel);
    this.changed();
  }

  withUID(uid: string): Subscriber | undefined {
    return this.subscribers.find((s) => s.uid === uid);
  }

  /** Names of the first 200 members whose information is not cached yet. */
  async prefetchNames(): Promise<void> {
    const port = this.port;
    let page: Subscriber[];
    try {
      page = await port.fetchSubscribers(this.channel, 1, PREFETCH_MEMBER_PAGE);
    } catch (error) {
      this.logger.warn("预取群成员名录失败", error);
      return;
    }
    for (const member of page) {
      if (!member.uid) continue;
      const name = member.remark.trim() ? member.remark : member.name;
      if (!name.trim()) continue;
      const person = new Channel(member.uid, ChannelTypePerson);
      if (port.getChannelInfo(person)) continue;
      const info = new ChannelInfo();
      info.channel = person;
      info.title = name;
      info.logo = port.avatarURL(member.uid);
      info.orgData = { displayName: name };
      port.putChannelInfo(info);
    }
  }

  private async load(): Promise<void> {
    const port = this.port;
    let info = port.getChannelInfo(this.channel);
    if (!info) {
      await port.fetchChannelInfo(this.channel).catch(() => undefined);
      info = port.getChannelInfo(this.channel);
    }
    this.reload();
    try {
      if (info?.orgData.group_type === 1) {
        const page = await port.fetchSubscribers(this.channel, 1, ORGANISATION_MEMBER_PAGE);
        port.setSubscribersCache(this.channel, page);
      } else {
        await port.syncSubscribes(this.channel);
      }
    } catch (error) {
      this.logger.warn("[ConversationVM] members", error);
    }
  }

  private readonly onChange = (channel: Channel): void => {
    if (channel.isEqual(this.channel)) this.reload();
  };
}
