// REST operations on groups and channel settings for the screens.

import { apiPath, serviceLogo } from "../../api/url";
import { ChannelInfo, type Subscriber } from "../../im/managers/channel_info";
import type { ConversationExtra } from "../../im/managers/conversation";
import { Channel, ChannelTypeGroup, ChannelTypePerson } from "../../im/model/channel";
import type { ImPort } from "../../im/port";
import type { AppPort } from "./app_port";
import { changedAvatars, notifyAvatarChanged, toSubscriber } from "./members";
import { asList, asRecord, type RestClient } from "./rest";

/** A saved group or a friend as a channel information entry of a list. */
export function listChannelInfo(record: Record<string, unknown>, channel: Channel): ChannelInfo {
  const info = new ChannelInfo();
  info.channel = channel;
  info.title = typeof record.name === "string" ? record.name : "";
  info.logo = serviceLogo(typeof record.logo === "string" ? record.logo : "", channel);
  info.mute = record.mute === 1;
  info.top = record.top === 1;
  const remark = typeof record.remark === "string" ? record.remark : "";
  info.orgData = { ...record, displayName: remark || info.title };
  return info;
}

export class ChannelDataSource {
  constructor(
    private readonly rest: RestClient,
    private readonly im: ImPort,
    private readonly app: AppPort,
  ) {}

  async exitChannel(channel: Channel): Promise<void> {
    if (channel.channelType === ChannelTypePerson) return;
    await this.rest.post(apiPath`groups/${channel.channelID}/exit`);
  }

  async channelTransferOwner(channel: Channel, uid: string): Promise<void> {
    if (channel.channelType === ChannelTypePerson) return;
    await this.rest.post(apiPath`groups/${channel.channelID}/transfer/${uid}`);
  }

  async subscriberAttrUpdate(
    channel: Channel,
    uid: string,
    attrs: Record<string, unknown>,
  ): Promise<void> {
    if (channel.channelType === ChannelTypePerson) return;
    await this.rest.put(apiPath`groups/${channel.channelID}/members/${uid}`, attrs);
  }

  createChannel(uids: string[]): Promise<unknown> {
    return this.rest.post("group/create", { members: uids });
  }

  async groupSaveList(): Promise<ChannelInfo[]> {
    const answer = await this.rest.get("group/my", { param: { limit: 100000 } });
    return asList(answer).map((g) =>
      listChannelInfo(g, new Channel(String(g.group_no ?? ""), ChannelTypeGroup)),
    );
  }

  async removeSubscribers(channel: Channel, uids: string[]): Promise<void> {
    await this.rest.delete(apiPath`groups/${channel.channelID}/members`, {
      data: { members: uids },
    });
  }

  async addSubscribers(channel: Channel, uids: string[]): Promise<void> {
    await this.rest.post(apiPath`groups/${channel.channelID}/members`, { members: uids });
  }

  async subscribers(channel: Channel, params: Record<string, unknown>): Promise<Subscriber[]> {
    const answer = await this.rest.get(apiPath`groups/${channel.channelID}/members`, {
      param: params,
    });
    const records = asList(answer);
    const members = records.map((r) => toSubscriber(r, channel, this.app));
    notifyAvatarChanged(changedAvatars(records, this.app), this.im);
    return members;
  }

  async updateField(channel: Channel, field: string, value: unknown): Promise<void> {
    await this.rest.put(apiPath`groups/${channel.channelID}`, { [field]: value });
  }

  async qrcode(channel: Channel): Promise<{ qrcode: string; expire: unknown }> {
    const answer = asRecord(await this.rest.get(apiPath`groups/${channel.channelID}/qrcode`));
    return {
      qrcode: typeof answer.qrcode === "string" ? answer.qrcode : "",
      expire: answer.expire,
    };
  }

  async updateSetting(settings: Record<string, unknown>, channel: Channel): Promise<void> {
    if (channel.channelType === ChannelTypeGroup) {
      await this.rest.put(apiPath`groups/${channel.channelID}/setting`, settings);
    } else if (channel.channelType === ChannelTypePerson) {
      await this.rest.put(apiPath`users/${channel.channelID}/setting`, settings);
    }
  }

  async managerRemove(channel: Channel, uids: string[]): Promise<void> {
    await this.rest.delete(apiPath`groups/${channel.channelID}/managers`, { data: uids });
  }

  async managerAdd(channel: Channel, uids: string[]): Promise<void> {
    await this.rest.post(apiPath`groups/${channel.channelID}/managers`, uids);
  }

  async blacklistAdd(channel: Channel, uids: string[]): Promise<void> {
    await this.rest.post(apiPath`groups/${channel.channelID}/blacklist/add`, { uids });
  }

  async blacklistRemove(channel: Channel, uids: string[]): Promise<void> {
    await this.rest.post(apiPath`groups/${channel.channelID}/blacklist/remove`, { uids });
  }

  async conversationExtraUpdate(extra: ConversationExtra): Promise<void> {
    const c = extra.channel;
    await this.rest.post(apiPath`conversations/${c.channelID}/${c.channelType}/extra`, {
      browse_to: extra.browseTo,
      keep_message_seq: extra.keepMessageSeq,
      keep_offset_y: extra.keepOffsetY,
      draft: extra.draft || "",
    });
  }
}
