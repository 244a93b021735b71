// REST operations on contacts, friends, stickers and the user, the IM address and the image
// addresses of server paths.

import { apiPath } from "../../api/url";
import type { ChannelInfo } from "../../im/managers/channel_info";
import { Channel, ChannelTypePerson } from "../../im/model/channel";
import { joinImageURL } from "../image_url";
import type { AppPort } from "./app_port";
import { listChannelInfo } from "./channel_data_source";
import { asList, asRecord, type RestClient } from "./rest";

export interface Contacts {
  uid: string;
  name: string;
  remark: string;
  version?: string;
  avatar: string;
  status: number;
  follow: number;
  vercode: string;
}

export interface FriendApplyRequest {
  to_uid: string;
  remark: string;
  vercode: string;
}

function text(value: unknown): string {
  return typeof value === "string" ? value : "";
}

function count(value: unknown): number {
  return typeof value === "number" ? value : 0;
}

export function toContacts(item: Record<string, unknown>, app: AppPort): Contacts {
  const uid = text(item.uid);
  const contact: Contacts = {
    uid,
    name: text(item.name),
    remark: text(item.remark),
    avatar: app.avatarUser(uid),
    status: count(item.status),
    follow: count(item.follow),
    vercode: text(item.vercode),
  };
  if (item.version !== undefined && item.version !== null) contact.version = String(item.version);
  return contact;
}

export class CommonDataSource {
  constructor(
    private readonly rest: RestClient,
    private readonly app: AppPort,
  ) {}

  async blacklistAdd(uid: string): Promise<void> {
    await this.rest.post(apiPath`user/blacklist/${uid}`);
  }

  async blacklistRemove(uid: string): Promise<void> {
    await this.rest.delete(apiPath`user/blacklist/${uid}`);
  }

  async deleteFriend(uid: string): Promise<void> {
    await this.rest.delete(apiPath`friends/${uid}`);
  }

  async userRemark(uid: string, remark: string): Promise<void> {
    await this.rest.put("friend/remark", { uid, remark });
  }

  userStickerCategory(): Promise<unknown> {
    return this.rest.get("sticker/user/category");
  }

  getStickers(category: string): Promise<unknown> {
    return this.rest.get("sticker/user/sticker", { param: { category } });
  }

  searchUser(keyword: string): Promise<unknown> {
    return this.rest.get("user/search", { param: { keyword } });
  }

  qrcodeMy(): Promise<unknown> {
    return this.rest.get("user/qrcode");
  }

  async friendSure(token: string): Promise<void> {
    await this.rest.post("friend/sure", { token });
  }

  async friendApply(request: FriendApplyRequest): Promise<void> {
    await this.rest.post("friend/apply", {
      to_uid: request.to_uid,
      remark: request.remark,
      vercode: request.vercode,
    });
  }

  async contactsSync(version: string): Promise<Contacts[]> {
    const answer = await this.rest.get("friend/sync", { param: { version, api_version: "1" } });
    return asList(answer).map((item) => toContacts(item, this.app));
  }

  async searchFriends(keyword: string): Promise<ChannelInfo[]> {
    const answer = await this.rest.get("friend/sync", { param: { keyword, api_version: "1" } });
    return asList(answer)
      .filter((item) => item.is_deleted !== 1)
      .map((item) => listChannelInfo(item, new Channel(text(item.uid), ChannelTypePerson)));
  }

  async imConnectAddr(): Promise<string> {
    const answer = asRecord(await this.rest.get(apiPath`users/${this.app.loginUID()}/im`));
    return text(answer.wss_addr) || text(answer.ws_addr);
  }

  async imConnectAddrs(): Promise<string[]> {
    return [await this.imConnectAddr()];
  }

  /** The absolute address of a server path; the size is not used. */
  getImageURL(path: string, _size?: unknown): string {
    return joinImageURL(this.app.apiURL(), path);
  }

  getFileURL(path: string): string {
    return joinImageURL(this.app.apiURL(), path);
  }
}
