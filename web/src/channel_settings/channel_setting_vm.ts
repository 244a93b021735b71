// The view-model of the "聊天信息" panel: the channel's information fetched afresh, its members
// (for a person: the person alone), the panel's title and the route data handed to every row.

import type { ImPort } from "../im/port";
import { ProviderListener } from "../data/provider_listener";
import { GroupRole, SubscriberStatus } from "../data/constants";
import type { ChannelInfo } from "../im/managers/channel_info";
import { Subscriber } from "../im/managers/channel_info";
import { Channel, ChannelTypeCustomerService, ChannelTypePerson } from "../im/model/channel";
import type { Section } from "../core/section_manager";
import type { ConversationContext } from "../chat";
import type { RouteContext } from "../ui/route/route_page_model";

export interface ChannelSettingRouteData {
  channel: Channel;
  channelInfo: ChannelInfo | undefined;
  /** Members whose status is normal. */
  subscribers: Subscriber[];
  subscriberAll: Subscriber[];
  subscriberOfMe: Subscriber | undefined;
  isManagerOrCreatorOfMe: boolean;
  conversationContext: ConversationContext | undefined;
  refresh(): void;
}

/** What the panel uses of the IM client and the core. */
/** The panel's slice of the IM client: the channel's information and members, the user. */
export type ChannelSettingIm = Pick<
  ImPort,
  | "getChannelInfo"
  | "fetchChannelInfo"
  | "getSubscribes"
  | "syncSubscribes"
  | "addChannelInfoListener"
  | "removeChannelInfoListener"
  | "addSubscriberChangeListener"
  | "removeSubscriberChangeListener"
  | "loginUID"
>;

export interface ChannelSettingPort {
  im: ChannelSettingIm;
  avatarUser(uid: string): string;
  sections(page: RouteContext<ChannelSettingRouteData>): Section[];
}

/** "聊天信息" for customer service, else "聊天信息（n）". */
export function channelSettingTitle(
  channel: Channel,
  info: ChannelInfo | undefined,
  memberCount: number,
): string {
  if (channel.channelType === ChannelTypeCustomerService) return "聊天信息";
  const count = Number(info?.orgData.member_count ?? 0);
  return `聊天信息（${Number.isFinite(count) && count > 0 ? count : memberCount}）`;
}

/** The only member of a person channel, made from its information. */
export function personMember(channel: Channel, info: ChannelInfo | undefined, avatar: string) {
  const member = new Subscriber();
  member.uid = channel.channelID;
  member.name = info?.title ?? "";
  member.remark = info?.title ?? "";
  member.avatar = avatar;
  member.role = GroupRole.normal;
  member.status = SubscriberStatus.normal;
  member.channel = channel;
  return member;
}

export class ChannelSettingVM extends ProviderListener {
  channelInfo: ChannelInfo | undefined;
  subscriberAll: Subscriber[] = [];
  subscribers: Subscriber[] = [];
  subscriberOfMe: Subscriber | undefined;
  private stops: (() => void)[] = [];

  constructor(
    readonly channel: Channel,
    private readonly port: ChannelSettingPort,
    private readonly conversationContext?: ConversationContext,
  ) {
    super();
    this.channelInfo = port.im.getChannelInfo(channel);
    this.loadMembers();
  }

  override didMount(): void {
    const person = this.channel.channelType === ChannelTypePerson;
    const { im } = this.port;
    const onInfo = (info: ChannelInfo) => {
      if (!info.channel.isEqual(this.channel)) return;
      this.channelInfo = info;
      if (person) this.loadMembers();
      this.notifyListener();
    };
    im.addChannelInfoListener(onInfo);
    this.stops.push(() => im.removeChannelInfoListener(onInfo));
    if (!person) {
      const onMembers = (channel: Channel) => {
        if (!channel.isEqual(this.channel)) return;
        this.loadMembers();
        this.notifyListener();
      };
      im.addSubscriberChangeListener(onMembers);
      this.stops.push(() => im.removeSubscriberChangeListener(onMembers));
      void im.syncSubscribes(this.channel);
    }
    void im.fetchChannelInfo(this.channel);
  }

  override didUnMount(): void {
    for (const stop of this.stops) stop();
    this.stops = [];
    super.didUnMount();
  }

  title(): string {
    return channelSettingTitle(this.channel, this.channelInfo, this.subscribers.length);
  }

  routeData(): ChannelSettingRouteData {
    const me = this.subscriberOfMe;
    return {
      channel: this.channel,
      channelInfo: this.channelInfo,
      subscribers: this.subscribers,
      subscriberAll: this.subscriberAll,
      subscriberOfMe: me,
      isManagerOrCreatorOfMe:
        !!me && (me.role === GroupRole.manager || me.role === GroupRole.owner),
      conversationContext: this.conversationContext,
      refresh: () => this.notifyListener(),
    };
  }

  sections(page: RouteContext<ChannelSettingRouteData>): Section[] {
    return this.port.sections(page);
  }

  private loadMembers(): void {
    if (this.channel.channelType === ChannelTypePerson) {
      const member = personMember(
        this.channel,
        this.channelInfo,
        this.port.avatarUser(this.channel.channelID),
      );
      this.subscriberAll = [member];
      this.subscribers = [member];
      this.subscriberOfMe = undefined;
      return;
    }
    const all = this.port.im.getSubscribes(this.channel);
    const uid = this.port.im.loginUID();
    this.subscriberAll = all;
    this.subscriberOfMe = all.find((m) => m.uid === uid);
    this.subscribers = all.filter((m) => m.status === SubscriberStatus.normal);
  }
}
