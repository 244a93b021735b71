// Avatars are shown from the per-user avatars folder: one file per channel, fetched once and
// fetched again (forced) only when the channel's avatar tag changes. Resolved URLs are kept in
// memory by channel and tag; one download runs at a time per channel and forced/unforced kind.

import type { Channel } from "../../im/model/channel";
import { StorageKeys, StorageService } from "../../storage/storage_service";
import { CacheService } from "../cache/cache_service";
import { restBase, tokenForURL, type BaseSource } from "../token_scope";
import { pathToAssetUrl } from "./asset_url";

/** A grey circle, shown until the local file is known and after a load error. */
export const AVATAR_PLACEHOLDER =
  "data:image/svg+xml;utf8," +
  encodeURIComponent(
    '<svg xmlns="http://www.w3.org/2000/svg" width="50" height="50" viewBox="0 0 50 50">' +
      '<circle cx="25" cy="25" r="25" fill="rgb(220,220,220)"/></svg>',
  );

/** What the avatar cache reads from the application. */
export interface AvatarEnv {
  /** The channel's avatar tag (empty when never set). */
  avatarTag(channel: Channel): string;
  /** The channel's remote avatar URL (its logo made absolute, or the service's avatar path). */
  remoteAvatarURL(channel: Channel): string;
  /** The login token, when signed in. */
  token(): string | undefined;
  /** Calls `listener` whenever the IM client announces a channel's information. */
  watchChannelInfo(listener: (channel: Channel) => void): () => void;
}

export type DownloadAvatar = (
  channelId: string,
  channelType: number,
  url: string,
  token: string | null,
  force: boolean,
) => Promise<string>;

export interface AvatarCacheOptions {
  download?: DownloadAvatar;
  storage?: StorageService;
  base?: BaseSource;
  convertFileSrc?: (path: string) => string;
  logger?: DebugLogger;
}

export interface DebugLogger {
  debug(...parts: unknown[]): void;
}

const debugLogger: DebugLogger = {
  debug: (...parts) => console.debug("[VnAvatar]", ...parts),
};

interface AssetEntry {
  url: string;
  tag: string;
}

/** The cache's channel key: channel id, "_", channel type. */
export function avatarChannelKey(channel: Channel): string {
  return `${channel.channelID}_${channel.channelType}`;
}

function withTagQuery(url: string, tag: string): string {
  if (!tag) return url;
  return url + (url.includes("?") ? "&" : "?") + "v=" + encodeURIComponent(tag);
}

export class AvatarCache {
  private static instance: AvatarCache | undefined;

  /** The page's avatar cache; `env` is installed by the application's start. */
  static get shared(): AvatarCache {
    AvatarCache.instance ??= new AvatarCache();
    return AvatarCache.instance;
  }

  private readonly channelAssetCache = new Map<string, AssetEntry>();
  private readonly inflightDownloads = new Map<string, Promise<string>>();
  private readonly download: DownloadAvatar;
  private readonly storage: StorageService | undefined;
  private readonly base: BaseSource;
  private readonly log: DebugLogger;
  private env: AvatarEnv | undefined;

  constructor(
    env?: AvatarEnv,
    private readonly options: AvatarCacheOptions = {},
  ) {
    this.env = env;
    this.download =
      options.download ??
      ((id, type, url, token, force) =>
        CacheService.shared.downloadAvatar(id, type, url, token, force));
    this.storage = options.storage;
    this.base = options.base ?? restBase;
    this.log = options.logger ?? debugLogger;
  }

  /** Installs what the cache reads from the application (its start calls this once). */
  install(env: AvatarEnv): void {
    this.env = env;
  }

  get installed(): boolean {
    return this.env !== undefined;
  }

  /** Calls `listener` with each channel whose information the IM client announces. */
  watchChannelInfo(listener: (channel: Channel) => void): () => void {
    return this.env?.watchChannelInfo(listener) ?? (() => {});
  }

  /** One download per channel and kind at a time; the promise of the local path. */
  ensureAvatarLocal(channel: Channel, url: string, force: boolean): Promise<string> {
    const key = avatarChannelKey(channel) + (force ? ":f" : ":n");
    const running = this.inflightDownloads.get(key);
    if (running) return running;
    const token = tokenForURL(url, this.env?.token(), this.base);
    const started = Promise.resolve()
      .then(() => this.download(channel.channelID, channel.channelType, url, token, force))
      .finally(() => this.inflightDownloads.delete(key));
    this.inflightDownloads.set(key, started);
    return started;
  }

  clearAvatarMemoryCache(): void {
    this.channelAssetCache.clear();
  }

  /** The URL to show before resolving: the cached one when its tag is current. */
  initialSource(channel: Channel | undefined): string {
    if (!channel || !this.env) return AVATAR_PLACEHOLDER;
    const entry = this.channelAssetCache.get(avatarChannelKey(channel));
    return entry && entry.tag === this.env.avatarTag(channel) ? entry.url : AVATAR_PLACEHOLDER;
  }

  /**
   * The local-file URL of the channel's avatar, downloading it when needed; nothing when there
   * is no remote avatar or the download failed (the caller keeps what it shows). Nothing is
   * recorded when `isCurrent` says the asker has gone meanwhile.
   */
  async resolve(
    channel: Channel,
    isCurrent: () => boolean = () => true,
  ): Promise<string | undefined> {
    const env = this.env;
    if (!env) return undefined;
    const key = avatarChannelKey(channel);
    const tag = env.avatarTag(channel);
    const cached = this.channelAssetCache.get(key);
    if (cached && cached.tag === tag) return cached.url;

    const force = tag !== "" && tag !== this.downloadedTag(channel);
    const remote = (env.remoteAvatarURL(channel).split("#")[0] ?? "").trim();
    if (!remote || remote.startsWith("data:")) return undefined;

    let path: string;
    try {
      path = await this.ensureAvatarLocal(channel, remote, force);
    } catch (error) {
      this.log.debug("no local avatar for", key, error);
      return undefined;
    }
    if (!isCurrent()) return undefined;
    const asset = pathToAssetUrl(path, this.options.convertFileSrc);
    if (!asset) return undefined;
    const url = withTagQuery(asset, tag);
    this.channelAssetCache.set(key, { url, tag });
    this.setDownloadedTag(channel, tag);
    return url;
  }

  private store(): StorageService {
    return this.storage ?? StorageService.shared;
  }

  private downloadedTag(channel: Channel): string {
    const key = StorageKeys.channelAvatarDownloadedTagOf(channel.channelType, channel.channelID);
    return this.store().getItem(key) ?? "";
  }

  private setDownloadedTag(channel: Channel, tag: string): void {
    const key = StorageKeys.channelAvatarDownloadedTagOf(channel.channelType, channel.channelID);
    this.store().setItem(key, tag);
  }
}

export function ensureAvatarLocal(channel: Channel, url: string, force: boolean): Promise<string> {
  return AvatarCache.shared.ensureAvatarLocal(channel, url, force);
}

export function clearAvatarMemoryCache(): void {
  AvatarCache.shared.clearAvatarMemoryCache();
}
