// Avatar addresses and their tags: a tag changes when an avatar changes, so that the address
// changes and caches fetch it again.

import { StorageKeys, type StorageService } from "../storage";
import type { ChannelRef } from "./im_link";

export const ChannelTypePerson = 1;
export const ChannelTypeGroup = 2;

export interface AvatarSources {
  storage: StorageService;
  /** The REST base, ending in "/". */
  apiBase: () => string;
  /** The cached channel information's logo, when known. */
  logoOf: (channel: ChannelRef) => string | undefined;
  /** The common data source's image-address rule (absolute URL of a server path). */
  imageURL: (path: string) => string;
}

export class Avatars {
  constructor(private readonly src: AvatarSources) {}

  tag(channel: ChannelRef): string {
    return (
      this.src.storage.getItem(
        StorageKeys.channelAvatarTagOf(channel.channelType, channel.channelID),
      ) ?? ""
    );
  }

  avatarChannel(channel: ChannelRef): string {
    const tag = this.tag(channel);
    const logo = this.src.logoOf(channel);
    if (logo) return this.src.imageURL(logo + (logo.includes("?") ? "&v=" : "?v=") + tag);
    const base = this.base();
    const id = encodeURIComponent(channel.channelID);
    if (channel.channelType === ChannelTypePerson) return `${base}users/${id}/avatar?v=${tag}`;
    if (channel.channelType === ChannelTypeGroup) return `${base}groups/${id}/avatar?v=${tag}`;
    return "";
  }

  avatarUser(uid: string): string {
    return this.avatarChannel({ channelID: uid, channelType: ChannelTypePerson });
  }

  avatarGroup(groupNo: string): string {
    return this.avatarChannel({ channelID: groupNo, channelType: ChannelTypeGroup });
  }

  avatarOrg(id: string): string {
    return `${this.base()}organizations/${encodeURIComponent(id)}/logo`;
  }

  changeChannelAvatarTag(channel?: ChannelRef): void {
    const key = channel
      ? StorageKeys.channelAvatarTagOf(channel.channelType, channel.channelID)
      : StorageKeys.channelAvatarTag;
    this.src.storage.setItem(key, String(Date.now()));
  }

  /** Stores a server-given version; true only when it differs from the stored one. */
  setChannelAvatarVersion(channel: ChannelRef, version: string | number): boolean {
    const key = StorageKeys.channelAvatarTagOf(channel.channelType, channel.channelID);
    const value = String(version);
    if (this.src.storage.getItem(key) === value) return false;
    this.src.storage.setItem(key, value);
    return true;
  }

  private base(): string {
    const base = this.src.apiBase();
    return base.endsWith("/") ? base : base + "/";
  }
}
