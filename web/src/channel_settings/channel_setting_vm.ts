// The view-model of the "聊天信息" panel: the channel's information fetched afresh, its members
// (for a person: the person alone), the panel's title and the route data handed to every row.

import { ProviderListener } from "../data/provider_listener";
import { GroupRole, SubscriberStatus } from "../data/constants";
import type { ChannelInfo } from "../im/managers/channel_info";
import { Subscriber } from "../im/managers/channel_info";
import { Channel, ChannelTypeCustomerService, ChannelTypePerson } from "../im/model/channel";
import type { Section } from "../core/section_manager";
import type { ConversationContext } from "../chat";
import type { RouteContext } from "./route/route_page_model";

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
export interface ChannelSettingPort {
  channelInfo(channel: Channel): ChannelInfo | undefined;
  fetchChannelInfo(channel: Channel): Promise<unknown>;
  subscribers(channel: Channel): Subscriber[];
  syncSubscribers(channel: Channel): Promise<unknown>;
  onChannelInfo(listener: (info: ChannelInfo) => void): () => void;
  onSubscribersChanged(listener: (channel: Channel) => void): () => void;
  loginUID(): string;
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
    this.channelInfo = port.channelInfo(channel);
    this.loadMembers();
  }

  override didMount(): void {
    const person = this.channel.channelType === ChannelTypePerson;
    this.stops.push(
      this.port.onChannelInfo((info) => {
        if (!info.channel.isEqual(this.channel)) return;
        this.channelInfo = info;
        if (person) this.loadMembers();
        this.notifyListener();
      }),
    );
    if (!person) {
      this.stops.push(
        this.port.onSubscribersChanged((channel) => {
          if (!channel.isEqual(this.channel)) return;
          this.loadMembers();
          this.notifyListener();
        }),
      );
      void this.port.syncSubscribers(this.channel);
    }
    void this.port.fetchChannelInfo(this.channel);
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
    const all = this.port.subscribers(this.channel);
    const uid = this.port.loginUID();
    this.subscriberAll = all;
    this.subscriberOfMe = all.find((m) => m.uid === uid);
    this.subscribers = all.filter((m) => m.status === SubscriberStatus.normal);
  }
}
