// The settings the user switched on this page (a mute, a pin, a remark), held against the
// service's answers about the channel that may have been made before the switch: an answer
// asked for before the switch's own request was answered can hold the value from before it, so
// the switch is put on it again; an answer asked for after that holds the service's own word.
// A refused switch is let go at once (the answers made before it were right). A switch is kept
// only while an answer asked for before its request was answered may still come; an answer
// asked for after it, taken in meanwhile, gives those the service's newer word instead.

import type { ChannelInfo } from "../../im/managers/channel_info";
import type { Channel } from "../../im/model/channel";

export interface ChannelSwitch {
  /** The field of the channel information ("mute", "top", "remark", …). */
  readonly field: string;
  /** The value sent (1 or 0 for a flag). */
  readonly value: string | number;
  /** Sets the switched value on an information. */
  apply(info: ChannelInfo): void;
  /** The same switch with the value `info` holds, or undefined when it holds none. */
  valueOf(info: ChannelInfo): ChannelSwitch | undefined;
}

/** One answer asked for: the moment it was asked, and its end once taken in or failed. */
export interface AskedAnswer {
  readonly at: number;
  done(): void;
}

interface Held {
  /** The value answers made before it get: the switched one, or a later word of the service. */
  change: ChannelSwitch;
  /** When its request was answered; undefined while it is out. */
  answeredAt: number | undefined;
  /** When the answer `change` was last taken from was asked for. */
  wordAt: number | undefined;
}

/** Whether an answer asked for at `at` may not have seen `held`: its request was not answered
 * before that ask. */
function unseenAt(held: Held, at: number): boolean {
  return held.answeredAt === undefined || at < held.answeredAt;
}

export class HeldSwitches {
  /** Orders asks, switches and their answers. */
  private clock = 0;
  private readonly byChannel = new Map<string, Held[]>();
  private readonly asking = new Set<number>();

  /** Notes an answer asked for now. */
  ask(): AskedAnswer {
    const at = ++this.clock;
    this.asking.add(at);
    return {
      at,
      done: () => {
        if (this.asking.delete(at)) this.prune();
      },
    };
  }

  /** Holds a switch made now; gives its end, to call when its request is answered. */
  hold(channel: Channel, change: ChannelSwitch): (kept: boolean) => void {
    const key = channel.getChannelKey();
    const held: Held = { change, answeredAt: undefined, wordAt: undefined };
    ++this.clock;
    this.byChannel.set(key, [...(this.byChannel.get(key) ?? []), held]);
    let ended = false;
    return (kept) => {
      if (ended) return;
      ended = true;
      if (kept) held.answeredAt = ++this.clock;
      else this.drop(key, held);
      this.prune();
    };
  }

  /** The switches of `channel` an answer asked for at `at` may not have seen, oldest first. */
  unseen(channel: Channel, at: number): ChannelSwitch[] {
    const list = this.byChannel.get(channel.getChannelKey());
    if (!list) return [];
    return list.filter((h) => unseenAt(h, at)).map((h) => h.change);
  }

  /**
   * Takes in `info`, an answer asked for at `at`: the switches it may not have seen are put on
   * it. One asked for after a switch was answered holds the service's word on it (changed on
   * another device since, perhaps): answers made before that still come get that word instead,
   * so that one of them coming last brings back neither the old value nor the switched one.
   */
  applyUnseen(info: ChannelInfo, at: number): void {
    const list = this.byChannel.get(info.channel.getChannelKey()) ?? [];
    const unseen = list.filter((h) => unseenAt(h, at));
    // the words first, as the answer holds them, before any switch is put on it
    for (const held of list) {
      if (unseen.includes(held) || (held.wordAt !== undefined && at < held.wordAt)) continue;
      held.change = held.change.valueOf(info) ?? held.change;
      held.wordAt = at;
    }
    for (const held of unseen) held.change.apply(info);
  }

  private drop(key: string, held: Held): void {
    const rest = (this.byChannel.get(key) ?? []).filter((h) => h !== held);
    if (rest.length > 0) this.byChannel.set(key, rest);
    else this.byChannel.delete(key);
  }

  /** Lets go of the answered switches no answer still on its way was asked for before. */
  private prune(): void {
    let oldest = Infinity;
    for (const at of this.asking) oldest = Math.min(oldest, at);
    for (const [key, list] of this.byChannel) {
      const rest = list.filter((h) => unseenAt(h, oldest));
      if (rest.length === list.length) continue;
      if (rest.length > 0) this.byChannel.set(key, rest);
      else this.byChannel.delete(key);
    }
  }
}
