// The user's sends that the server has not confirmed, by channel key. One per page, shared by
// every open conversation and outliving them: reopening a conversation shows its pending and
// failed sends again. Entries leave on success, on deletion, when the channel's messages are
// cleared, or once their message is 600 s old.

import type { Channel } from "../../im/model/channel";

export const SEND_QUEUE_MAX_AGE_S = 600;

/** What the queue reads of an entry: its client number and its time in seconds. */
export interface QueuedSend {
  readonly clientMsgNo: string;
  readonly timestamp: number;
}

export class SendQueue<W extends QueuedSend = QueuedSend> {
  private readonly byChannel = new Map<string, W[]>();

  add(channel: Channel, wrap: W): void {
    const key = channel.getChannelKey();
    const list = this.byChannel.get(key) ?? [];
    list.push(wrap);
    this.byChannel.set(key, list);
  }

  /** The channel's entries younger than 600 s; older ones are dropped for good. */
  pending(channel: Channel, nowMs: number): W[] {
    const key = channel.getChannelKey();
    const list = this.byChannel.get(key);
    if (!list) return [];
    const fresh = list.filter((w) => nowMs / 1000 - w.timestamp < SEND_QUEUE_MAX_AGE_S);
    if (fresh.length > 0) this.byChannel.set(key, fresh);
    else this.byChannel.delete(key);
    return fresh.slice();
  }

  find(channel: Channel, clientMsgNo: string): W | undefined {
    return this.byChannel.get(channel.getChannelKey())?.find((w) => w.clientMsgNo === clientMsgNo);
  }

  /** Drops every entry of the channel (its messages were cleared). */
  clearChannel(channel: Channel): void {
    this.byChannel.delete(channel.getChannelKey());
  }

  remove(channel: Channel, clientMsgNo: string): void {
    const key = channel.getChannelKey();
    const list = this.byChannel.get(key);
    if (!list) return;
    const rest = list.filter((w) => w.clientMsgNo !== clientMsgNo);
    if (rest.length > 0) this.byChannel.set(key, rest);
    else this.byChannel.delete(key);
  }
}
