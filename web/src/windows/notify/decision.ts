// Whether an arriving (or sent) message is announced, the text it is announced with, and
// whether it gets a card besides the sound.

import { displayNameOf } from "../../data/channel_lookup";
import { Channel, ChannelTypeGroup, ChannelTypePerson } from "../../im/model/channel";
import { isSystemMessage } from "../../im/model/content_type";
import type { Message } from "../../im/model/message";
import type { NotifyEnv } from "./notify_env";

type Lookup = Pick<NotifyEnv, "channelInfo">;

function muted(message: Message, env: Lookup): boolean {
  return env.channelInfo(message.channel)?.mute === true;
}

/** Neither sound nor card: a muted channel, notifications off, a system message, our own. */
export function allowNotify(
  message: Message,
  env: Pick<NotifyEnv, "channelInfo" | "notificationIsClose" | "selfUid">,
): boolean {
  if (muted(message, env)) return false;
  if (env.notificationIsClose()) return false;
  if (isSystemMessage(message.contentType)) return false;
  const self = env.selfUid();
  if (self !== "" && message.fromUID === self) return false;
  return true;
}

/**
 * The content's digest; in a group preceded by the sender's name when the sender's information
 * is cached already (nothing is fetched for a notification). An empty digest stays empty, so a
 * message with nothing to show gets no card.
 */
export function notificationText(message: Message, env: Lookup): string {
  const digest = message.content.conversationDigest;
  if (digest === "" || message.channel.channelType !== ChannelTypeGroup) return digest;
  const sender = displayNameOf(env.channelInfo(new Channel(message.fromUID, ChannelTypePerson)));
  return sender === undefined ? digest : `${sender}: ${digest}`;
}

/** A card besides the sound: not muted, a red-dot message that is kept, with a text. */
export function cardAllowed(message: Message, text: string, env: Lookup): boolean {
  return !muted(message, env) && message.header.reddot && text !== "" && !message.header.noPersist;
}
