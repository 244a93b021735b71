// Channel information and member lists, cached per channel key for the page's life, and the
// channel subscriptions. At most one fetch and one member sync per channel run at a time; a
// request made meanwhile is dropped, not queued.

import type { Logger } from "../../lib/log";
import { fail, ok, type Result } from "../../lib/result";
import type { Provider } from "../config";
import { ListenerList } from "../listener_list";
import type { Channel } from "../model/channel";
import type { Message } from "../model/message";
import type { Packet, SubackPacket } from "../proto/packets";
import type { ChannelInfo, Subscriber } from "./channel_info";
import {
  Subscriptions,
  type SubscribeListener,
  type SubscribeOption,
  type SubscribeTarget,
} from "./subscriptions";

export type ChannelInfoListener = (info: ChannelInfo) => void;
export type SubscriberChangeListener = (channel: Channel) => void;
export type DeleteChannelInfoListener = (info: ChannelInfo) => void;

/** What a fetch or sync did: ran, or was skipped because one was under way. */
export type FetchOutcome = "done" | "skipped";

function errorText(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

export class ChannelManager {
  private readonly infos = new Map<string, ChannelInfo | undefined>();
  private readonly members = new Map<string, Subscriber[]>();
  private readonly fetching = new Set<string>();
  private readonly syncing = new Set<string>();
  private readonly listeners = new ListenerList<ChannelInfoListener>();
  private readonly subscriberListeners = new ListenerList<SubscriberChangeListener>();
  private readonly deleteListeners = new ListenerList<DeleteChannelInfoListener>();
  private readonly subscriptions: Subscriptions;

  constructor(
    private readonly provider: Provider,
    private readonly loginUID: () => string,
    sendPacket: (packet: Packet) => void,
    log: Logger,
  ) {
    this.subscriptions = new Subscriptions(sendPacket, log);
  }

  /** Asks the provider for the channel's information and caches the answer. */
  async fetchChannelInfo(channel: Channel): Promise<Result<FetchOutcome>> {
    const key = channel.getChannelKey();
    if (this.fetching.has(key)) return ok("skipped");
    const callback = this.provider.channelInfoCallback;
    if (!callback) return ok("done");
    this.fetching.add(key);
    try {
      const info = await callback(channel);
      this.infos.set(key, info);
      if (info) this.listeners.call(info);
      return ok("done");
    } catch (error) {
      return fail(errorText(error));
    } finally {
      this.fetching.delete(key);
    }
  }

  getChannelInfo(channel: Channel): ChannelInfo | undefined {
    return this.infos.get(channel.getChannelKey());
  }

  setChannleInfoForCache(info: ChannelInfo): void {
    this.infos.set(info.channel.getChannelKey(), info);
  }

  deleteChannelInfo(channel: Channel): ChannelInfo | undefined {
    const key = channel.getChannelKey();
    const info = this.infos.get(key);
    this.infos.delete(key);
    return info;
  }

  /** Merges the members changed since the last cached member's version. */
  async syncSubscribes(channel: Channel): Promise<Result<FetchOutcome>> {
    const key = channel.getChannelKey();
    if (this.syncing.has(key)) return ok("skipped");
    const callback = this.provider.syncSubscribersCallback;
    if (!callback) return ok("done");
    this.syncing.add(key);
    try {
      const cached = this.members.get(key) ?? [];
      const version = cached.length > 0 ? (cached[cached.length - 1] as Subscriber).version : 0;
      const changed = await callback(channel, version);
      const merged = cached.slice();
      for (const member of changed) {
        const at = merged.findIndex((m) => m.uid === member.uid);
        if (at >= 0) merged[at] = member;
        else merged.push(member);
      }
      this.members.set(key, merged);
      this.subscriberListeners.call(channel);
      return ok("done");
    } catch (error) {
      return fail(errorText(error));
    } finally {
      this.syncing.delete(key);
    }
  }

  /** Replaces the cached members of a channel with a page the application fetched itself. */
  setSubscribes(channel: Channel, members: Subscriber[]): void {
    this.members.set(channel.getChannelKey(), members.slice());
    this.subscriberListeners.call(channel);
  }

  /** The cached members not marked deleted. */
  getSubscribes(channel: Channel): Subscriber[] {
    return (this.members.get(channel.getChannelKey()) ?? []).filter((m) => !m.isDeleted);
  }

  getSubscribeOfMe(channel: Channel): Subscriber | undefined {
    const uid = this.loginUID();
    return this.getSubscribes(channel).find((m) => m.uid === uid);
  }

  addListener(listener: ChannelInfoListener): void {
    this.listeners.add(listener);
  }

  removeListener(listener: ChannelInfoListener): void {
    this.listeners.remove(listener);
  }

  notifyListeners(info: ChannelInfo): void {
    this.listeners.call(info);
  }

  addSubscriberChangeListener(listener: SubscriberChangeListener): void {
    this.subscriberListeners.add(listener);
  }

  removeSubscriberChangeListener(listener: SubscriberChangeListener): void {
    this.subscriberListeners.remove(listener);
  }

  addDeleteChannelInfoListener(listener: DeleteChannelInfoListener): void {
    this.deleteListeners.add(listener);
  }

  removeDeleteChannelInfoListener(listener: DeleteChannelInfoListener): void {
    this.deleteListeners.remove(listener);
  }

  onSubscribe(target: SubscribeTarget, listener: SubscribeListener, ...options: SubscribeOption[]) {
    this.subscriptions.onSubscribe(target, listener, ...options);
  }

  onUnsubscribe(target: SubscribeTarget, listener: SubscribeListener): void {
    this.subscriptions.onUnsubscribe(target, listener);
  }

  reSubscribe(): void {
    this.subscriptions.reSubscribe();
  }

  handleSuback(packet: SubackPacket): void {
    this.subscriptions.handleSuback(packet);
  }

  notifySubscribeIfNeed(message: Message): void {
    this.subscriptions.notifySubscribeIfNeed(message);
  }
}
