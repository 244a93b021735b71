// Channel subscriptions over SUB and SUBACK: one context per channel with its subscribe and
// unsubscribe states; every state not yet acknowledged is sent, again after each reconnection.

import type { Logger } from "../../lib/log";
import { Channel, ChannelTypeData } from "../model/channel";
import type { Message } from "../model/message";
import { SubscribeAction } from "../proto/packet_type";
import { SubPacket, type Packet, type SubackPacket } from "../proto/packets";

/** Called with (nothing, reason code) for a subscribe, (reason code) for an unsubscribe. */
export type SubscribeListener = (...args: unknown[]) => void;

export class SubscribeOptions {
  param: Map<string, string> | undefined;
}

export type SubscribeOption = (options: SubscribeOptions) => void;

export const SubscribeConfig = {
  withParam(param: Map<string, string> | Record<string, string>): SubscribeOption {
    const map = param instanceof Map ? new Map(param) : new Map(Object.entries(param));
    return (options) => {
      options.param = map;
    };
  },
} as const;

export class ListenerState {
  sending = false;
  handleOk = false;

  constructor(
    public action: SubscribeAction,
    public listener: SubscribeListener,
    public options: SubscribeOptions | undefined,
  ) {}
}

export class SubscribeContext {
  readonly states: ListenerState[] = [];

  constructor(readonly channel: Channel) {}

  stateOf(action: SubscribeAction): ListenerState | undefined {
    return this.states.find((s) => s.action === action);
  }
}

export type SubscribeTarget = Channel | string;

/** The channel and parameters of a target: a text target is a data channel (type 7). */
export function parseSubscribeTarget(target: SubscribeTarget): {
  channel: Channel;
  param: Map<string, string>;
} {
  const id = typeof target === "string" ? target : target.channelID;
  const type = typeof target === "string" ? ChannelTypeData : target.channelType;
  const at = id.indexOf("?");
  const param = new Map<string, string>();
  if (at < 0) return { channel: new Channel(id, type), param };
  for (const pair of id.substring(at + 1).split("&")) {
    const eq = pair.indexOf("=");
    if (eq < 0) continue;
    param.set(pair.substring(0, eq), pair.substring(eq + 1));
  }
  return { channel: new Channel(id.substring(0, at), type), param };
}

export class Subscriptions {
  private readonly contexts = new Map<string, SubscribeContext>();

  constructor(
    private readonly sendPacket: (packet: Packet) => void,
    private readonly log: Logger,
  ) {}

  onSubscribe(target: SubscribeTarget, listener: SubscribeListener, ...options: SubscribeOption[]) {
    const opts = new SubscribeOptions();
    for (const option of options) option(opts);
    const { channel, param } = parseSubscribeTarget(target);
    opts.param = param;
    this.put(channel, SubscribeAction.subscribe, listener, opts);
  }

  onUnsubscribe(target: SubscribeTarget, listener: SubscribeListener): void {
    const { channel } = parseSubscribeTarget(target);
    this.put(channel, SubscribeAction.unsubscribe, listener, undefined);
  }

  /** After a reconnection: every state is sent again. */
  reSubscribe(): void {
    for (const context of this.contexts.values()) {
      for (const state of context.states) {
        state.handleOk = false;
        state.sending = false;
      }
    }
    this.execute();
  }

  handleSuback(packet: SubackPacket): void {
    const key = new Channel(packet.channelID, packet.channelType).getChannelKey();
    const context = this.contexts.get(key);
    if (!context) return;
    for (const state of context.states) state.handleOk = true;
    if (packet.action === SubscribeAction.subscribe) {
      context.stateOf(SubscribeAction.subscribe)?.listener(undefined, packet.reasonCode);
    } else {
      context.stateOf(SubscribeAction.unsubscribe)?.listener(packet.reasonCode);
      this.contexts.delete(key);
    }
  }

  /** Gives a received message to its channel's subscribe listener. */
  notifySubscribeIfNeed(message: Message): void {
    const context = this.contexts.get(message.channel.getChannelKey());
    context?.stateOf(SubscribeAction.subscribe)?.listener(message);
  }

  contextOf(channel: Channel): SubscribeContext | undefined {
    return this.contexts.get(channel.getChannelKey());
  }

  private put(
    channel: Channel,
    action: SubscribeAction,
    listener: SubscribeListener,
    options: SubscribeOptions | undefined,
  ): void {
    const key = channel.getChannelKey();
    let context = this.contexts.get(key);
    if (!context) {
      context = new SubscribeContext(channel);
      this.contexts.set(key, context);
    }
    const state = context.stateOf(action);
    if (state) {
      state.listener = listener;
      state.options = options;
      state.handleOk = false;
    } else {
      context.states.push(new ListenerState(action, listener, options));
    }
    this.log.info("onSubscribe-->", context.states.length);
    this.execute();
  }

  private execute(): void {
    for (const context of this.contexts.values()) {
      for (const state of context.states) {
        if (state.handleOk || state.sending) continue;
        state.sending = true;
        const packet = new SubPacket();
        packet.channelID = context.channel.channelID;
        packet.channelType = context.channel.channelType;
        packet.action = state.action;
        const param = state.options?.param;
        if (state.action === SubscribeAction.subscribe && param) {
          packet.param = JSON.stringify(Object.fromEntries(param));
        }
        this.sendPacket(packet);
      }
    }
  }
}
