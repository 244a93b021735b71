// A notification environment for tests: a channel cache, a switch, a signed-in user and
// recordings of what was shown and played.

import { ChannelInfo } from "../../im/managers/channel_info";
import { Channel } from "../../im/model/channel";
import { MessageText } from "../../im/model/contents/basic";
import { Message } from "../../im/model/message";
import type { MessageContent } from "../../im/model/message_content";
import type { BrowserCard, NotifyEnv } from "./notify_env";
import type { NotificationPayload } from "./payload";

export const SELF = "u_alice";

export interface TestEnv extends NotifyEnv {
  infos: Map<string, ChannelInfo>;
  off: boolean;
  inFront: boolean;
  isDesktop: boolean;
  pushed: NotificationPayload[];
  browser: BrowserCard[];
  opened: Channel[];
  sounds: number;
  pushFails: boolean;
}

export function testEnv(): TestEnv {
  const env: TestEnv = {
    infos: new Map(),
    off: false,
    inFront: false,
    isDesktop: true,
    pushed: [],
    browser: [],
    opened: [],
    sounds: 0,
    pushFails: false,
    channelInfo: (channel) => env.infos.get(channel.getChannelKey()),
    notificationIsClose: () => env.off,
    selfUid: () => SELF,
    desktop: () => env.isDesktop,
    pageInFront: () => env.inFront,
    pushNotification: (payload) => {
      if (env.pushFails) return Promise.reject("notify window missing");
      env.pushed.push(payload);
      return Promise.resolve(null);
    },
    browserNotify: (card) => void env.browser.push(card),
    openConversation: (channel) => void env.opened.push(channel),
    playSound: () => void env.sounds++,
    now: () => 1_700_000_000_123,
  };
  return env;
}

export function cacheInfo(
  env: TestEnv,
  channel: Channel,
  fields: { title?: string; displayName?: string; mute?: boolean } = {},
): ChannelInfo {
  const info = new ChannelInfo();
  info.channel = channel;
  info.title = fields.title ?? "";
  info.mute = fields.mute ?? false;
  if (fields.displayName !== undefined) info.orgData = { displayName: fields.displayName };
  env.infos.set(channel.getChannelKey(), info);
  return info;
}

/** A received red-dot text message from u_bob in the person channel u_bob. */
export function incoming(
  fields: {
    content?: MessageContent;
    from?: string;
    channel?: Channel;
    reddot?: boolean;
    noPersist?: boolean;
    messageID?: string;
    clientMsgNo?: string;
  } = {},
): Message {
  const m = new Message();
  m.content = fields.content ?? new MessageText("在吗？");
  m.fromUID = fields.from ?? "u_bob";
  m.channel = fields.channel ?? new Channel("u_bob", 1);
  m.header.reddot = fields.reddot ?? true;
  m.header.noPersist = fields.noPersist ?? false;
  m.messageID = fields.messageID ?? "9007199254750993";
  m.clientMsgNo = fields.clientMsgNo ?? "cmn-1";
  return m;
}

/** Lets the card's promise chain run. */
export const settled = () => new Promise((resolve) => setTimeout(resolve, 0));
