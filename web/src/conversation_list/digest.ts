// What a conversation row says under its name: the digest of the last message (or the draft),
// the reminders that are not done, or who is typing.

import type { ImPort } from "../im/port";
import { FLAME_TEXT, revokeTip } from "../data/notice_texts";
import type { ConversationWrap } from "../data/conversation_wrap";
import type { ChannelInfo } from "../im/managers/channel_info";
import { Channel, ChannelTypePerson } from "../im/model/channel";
import { MessageText } from "../im/model/contents/basic";
import type { Message } from "../im/model/message";

export interface DigestDeps {
  selfUid(): string;
  im: Pick<ImPort, "getChannelInfo">;
  /** Asks for a channel's information (the shared queue drops repeats). */
  requestChannelInfo(channel: Channel): void;
  /** Masks prohibited words. */
  filterText(text: string): string;
}

function isFlame(message: Message): boolean {
  const obj = message.content.contentObj as { flame?: unknown } | undefined;
  return obj?.flame === 1;
}

function personTitle(deps: DigestDeps, uid: string): string | undefined {
  return deps.im.getChannelInfo(new Channel(uid, ChannelTypePerson))?.title;
}

/** The digest of a row, first rule that applies. */
export function lastContent(wrap: ConversationWrap, deps: DigestDeps): string {
  const message = wrap.lastMessage;
  if (!message) return "";
  const draft = wrap.remoteExtra.draft;
  if (draft) return draft;
  if (message.isDeleted) return "";
  if (message.remoteExtra.revoke) {
    const { tip, missing } = revokeTip({
      selfUid: deps.selfUid(),
      revoker: revokerOf(message),
      author: message.fromUID,
      titleOf: (uid) => personTitle(deps, uid),
    });
    for (const uid of missing) deps.requestChannelInfo(new Channel(uid, ChannelTypePerson));
    return tip;
  }
  if (isFlame(message)) return FLAME_TEXT;
  // a text is shown masked; the message itself keeps the text as written
  const content = message.content;
  const digest =
    content instanceof MessageText
      ? deps.filterText(content.conversationDigest)
      : content.conversationDigest;
  const uid = senderUid(wrap);
  if (!uid) return digest;
  const sender = new Channel(uid, ChannelTypePerson);
  const info = deps.im.getChannelInfo(sender);
  if (!info) deps.requestChannelInfo(sender);
  return info ? `${info.title}: ${digest}` : digest;
}

function revokerOf(message: Message): string {
  return message.remoteExtra.revoker || message.fromUID;
}

/** Whose name goes before a group row's digest: the sender of its last message. */
function senderUid(wrap: ConversationWrap): string | undefined {
  if (wrap.channel.channelType === ChannelTypePerson) return undefined;
  return wrap.lastMessage?.fromUID || undefined;
}

/**
 * The people a row's digest names: a revoke's revoker and author ("…撤回了…"), else a group
 * row's last sender ("sender: ").
 */
function namedUids(wrap: ConversationWrap): string[] {
  const message = wrap.lastMessage;
  if (message?.remoteExtra.revoke && !message.isDeleted && !wrap.remoteExtra.draft) {
    return [revokerOf(message), message.fromUID].filter((uid) => uid !== "");
  }
  const sender = senderUid(wrap);
  return sender ? [sender] : [];
}

/** Whether the person's information is what a row's digest names. */
export function namesPerson(wrap: ConversationWrap, channel: Channel): boolean {
  return channel.channelType === ChannelTypePerson && namedUids(wrap).includes(channel.channelID);
}

/** The names of the people a row's digest names: part of the row's re-render key. */
export function namedTitles(wrap: ConversationWrap, deps: DigestDeps): string {
  return namedUids(wrap)
    .map((uid) => personTitle(deps, uid) ?? "")
    .join("|");
}

export type SecondLine =
  | { kind: "typing"; name: string | undefined }
  | { kind: "digest"; draft: boolean; reminders: string[]; digest: string };

/** The second line of a row; while someone types, only that. */
export function secondLine(
  wrap: ConversationWrap,
  typing: { fromName: string } | undefined,
  deps: DigestDeps,
): SecondLine {
  if (typing) {
    const person = wrap.channel.channelType === ChannelTypePerson;
    return { kind: "typing", name: person ? undefined : typing.fromName };
  }
  return {
    kind: "digest",
    draft: !!wrap.remoteExtra.draft,
    reminders: wrap.simpleReminders.filter((r) => !r.done).map((r) => r.text),
    digest: lastContent(wrap, deps),
  };
}

/** The row's re-render key: display name, top and mute. */
export function channelInfoKey(info: ChannelInfo | undefined): string {
  const name = typeof info?.orgData.displayName === "string" ? info.orgData.displayName : "";
  return [name || info?.title || "", info?.top ? "1" : "0", info?.mute ? "1" : "0"].join("|");
}

/** The row's name: the display name, else the title, else the channel id. */
export function displayName(wrap: ConversationWrap): string {
  const info = wrap.channelInfo;
  const name = info?.orgData.displayName;
  if (typeof name === "string" && name) return name;
  return info?.title || wrap.channel.channelID;
}
