// The user page's view-model: the person's information fetched afresh, the member records of the
// group the page was opened from, and the names, lines and button the page shows.

import { ProviderListener } from "../data/provider_listener";
import type { ChannelInfo, Subscriber } from "../im/managers/channel_info";
import { Channel, ChannelTypeGroup, ChannelTypePerson } from "../im/model/channel";
import {
  friendRequestGreeting,
  userDisplayName,
  userNameLines,
  userPageAction,
  type UserNames,
  type UserPageAction,
} from "./user_info_model";

export interface UserInfoPort {
  /** GET `users/{uid}` with `group_no`, mapped to the person's channel information. */
  fetchUser(uid: string, groupNo: string): Promise<{ info: ChannelInfo; vercode: string }>;
  channelInfo(channel: Channel): ChannelInfo | undefined;
  subscribers(channel: Channel): Subscriber[];
  onSubscribersChanged(listener: (channel: Channel) => void): () => void;
  renewAvatarTag(uid: string): void;
  loginUID(): string;
  loginName(): string;
  /** The service's message of a failure. */
  errorText(error: unknown): string;
  showError(text: string): void;
}

function field(info: ChannelInfo | undefined, key: string): unknown {
  return info?.orgData[key];
}

function text(value: unknown): string {
  return typeof value === "string" ? value : typeof value === "number" ? String(value) : "";
}

export class UserInfoVM extends ProviderListener {
  channelInfo: ChannelInfo | undefined;
  fromChannelInfo: ChannelInfo | undefined;
  fromSubscriberOfUser: Subscriber | undefined;
  subscriberOfMy: Subscriber | undefined;
  vercode: string;
  /** The service's message when the person could not be fetched (the page stops waiting). */
  loadError: string | undefined;
  private stop: (() => void) | undefined;

  constructor(
    readonly uid: string,
    readonly fromChannel: Channel | undefined,
    vercode: string | undefined,
    private readonly port: UserInfoPort,
  ) {
    super();
    this.vercode = vercode ?? "";
  }

  override didMount(): void {
    this.readMembers();
    this.port.renewAvatarTag(this.uid);
    const from = this.fromChannel;
    if (from?.channelType === ChannelTypeGroup) {
      this.stop = this.port.onSubscribersChanged((channel) => {
        if (!channel.isEqual(from)) return;
        this.readMembers();
        this.notifyListener();
      });
    }
    if (from) this.fromChannelInfo = this.port.channelInfo(from);
    void this.reload();
  }

  override didUnMount(): void {
    this.stop?.();
    this.stop = undefined;
    super.didUnMount();
  }

  async reload(): Promise<void> {
    try {
      const { info, vercode } = await this.port.fetchUser(
        this.uid,
        this.fromChannel?.channelID ?? "",
      );
      this.channelInfo = info;
      this.loadError = undefined;
      if (!this.vercode && vercode) this.vercode = vercode;
    } catch (error) {
      this.loadError = this.port.errorText(error);
      this.port.showError(this.loadError);
    }
    this.notifyListener();
  }

  get loaded(): boolean {
    return this.channelInfo !== undefined;
  }

  get isSelf(): boolean {
    return this.uid === this.port.loginUID();
  }

  get relation(): number {
    return Number(field(this.channelInfo, "follow") ?? 0) || 0;
  }

  get names(): UserNames {
    return {
      name: this.channelInfo?.title ?? "",
      remark: text(field(this.channelInfo, "remark")),
      groupNickname: this.fromSubscriberOfUser?.remark ?? "",
      shortNo:
        text(field(this.channelInfo, "short_no")) || text(field(this.channelInfo, "shortNo")),
    };
  }

  get displayName(): string {
    return userDisplayName(this.names);
  }

  nameLines(appName: string): string[] {
    return userNameLines(this.names, appName);
  }

  get identityIcon(): { icon: string; width: string; height: string } | undefined {
    const icon = field(this.channelInfo, "identityIcon");
    if (typeof icon !== "string" || !icon) return undefined;
    const size = field(this.channelInfo, "identitySize") as
      { width?: string; height?: string } | undefined;
    return { icon, width: size?.width ?? "18px", height: size?.height ?? "18px" };
  }

  get action(): UserPageAction {
    return userPageAction({
      loaded: this.loaded,
      isSelf: this.isSelf,
      follow: this.relation,
      vercode: this.vercode,
    });
  }

  /** The friend request's first text. */
  greeting(): string {
    const from = this.fromChannel;
    const title =
      from?.channelType === ChannelTypeGroup ? this.port.channelInfo(from)?.title : undefined;
    return friendRequestGreeting(this.port.loginName(), title);
  }

  personChannel(): Channel {
    return new Channel(this.uid, ChannelTypePerson);
  }

  private readMembers(): void {
    const from = this.fromChannel;
    if (!from || from.channelType === ChannelTypePerson) return;
    const members = this.port.subscribers(from);
    const me = this.port.loginUID();
    this.fromSubscriberOfUser = members.find((m) => m.uid === this.uid);
    this.subscriberOfMy = members.find((m) => m.uid === me);
  }
}
