// The system commands the service sends as command messages (content type 99): each keeps some
// state of the client current. Unknown command names are left to the modules that know them.

import { Channel, ChannelTypeGroup, ChannelTypePerson } from "../../im/model/channel";
import { CMDContent } from "../../im/model/contents/basic";
import type { Message } from "../../im/model/message";
import type { Logger } from "../../lib/log";

/** The client state the commands act on. */
export interface CommandDeps {
  fetchChannelInfo(channel: Channel): void;
  addTyping(channel: Channel, fromUID: string, fromName: string): void;
  renewAvatarTag(channel: Channel): void;
  /** The conversation's unread count was set; false when there is no such conversation. */
  setConversationUnread(channel: Channel, unread: number): boolean;
  /** The conversation was closed elsewhere: out of the list and of the store. */
  closeConversation(channel: Channel): void;
  addFriendRequest(request: FriendRequestParam): void;
  playSound(): void;
  syncContacts(): void;
  markFriendRequestAccepted(toUID: string): void;
  syncMembers(channel: Channel): void;
  /** Sets the cached online state and tells the channel listeners; false when nothing is cached. */
  setOnline(uid: string, online: boolean, lastOffline: number): boolean;
  syncConversationExtras(): void;
  syncReminders(): void;
  /** Marks the conversation's last message revoked when its id matches; false otherwise. */
  revokeLastMessage(channel: Channel, messageID: string, revoker: string): boolean;
  notifyContacts(): void;
  /** Seconds since 1970, with the fraction. */
  now(): number;
  logger: Logger;
}

export interface FriendRequestParam {
  uid: string;
  name: string;
  remark: string;
  token: string;
  /** The command message's timestamp. */
  createdAt: number;
}

type Param = Record<string, unknown>;

function str(p: Param, key: string): string {
  const v = p[key];
  if (v === undefined || v === null) return "";
  return typeof v === "string" ? v : String(v);
}

function num(p: Param, key: string): number {
  const v = p[key];
  const n = typeof v === "number" ? v : typeof v === "string" && v !== "" ? Number(v) : NaN;
  return Number.isFinite(n) ? n : 0;
}

function channelOf(p: Param): Channel {
  return new Channel(str(p, "channel_id"), num(p, "channel_type"));
}

/** Acts on one command message; gives whether its name was one of the base commands. */
export function handleSystemCommand(message: Message, deps: CommandDeps): boolean {
  const content = message.content;
  if (!(content instanceof CMDContent)) return false;
  deps.logger.info("收到CMD->", message);
  const p: Param =
    content.param && typeof content.param === "object" && !Array.isArray(content.param)
      ? (content.param as Param)
      : {};
  switch (content.cmd) {
    case "channelUpdate":
      deps.fetchChannelInfo(channelOf(p));
      return true;
    case "typing":
      deps.addTyping(channelOf(p), str(p, "from_uid"), str(p, "from_name"));
      return true;
    case "groupAvatarUpdate": {
      const group = new Channel(str(p, "group_no"), ChannelTypeGroup);
      deps.renewAvatarTag(group);
      deps.fetchChannelInfo(group);
      return true;
    }
    case "unreadClear": {
      const unread = num(p, "unread");
      deps.setConversationUnread(channelOf(p), unread > 0 ? unread : 0);
      return true;
    }
    case "conversationDeleted":
      deps.closeConversation(channelOf(p));
      return true;
    case "friendRequest":
      deps.addFriendRequest({
        uid: str(p, "apply_uid") || str(p, "from_uid"),
        name: str(p, "apply_name") || str(p, "from_name"),
        remark: str(p, "remark"),
        token: str(p, "token"),
        createdAt: message.timestamp,
      });
      deps.playSound();
      return true;
    case "friendAccept": {
      const toUID = str(p, "to_uid");
      if (!toUID) return true;
      const fromUID = str(p, "from_uid");
      if (fromUID) deps.fetchChannelInfo(new Channel(fromUID, ChannelTypePerson));
      deps.syncContacts();
      deps.markFriendRequestAccepted(toUID);
      return true;
    }
    case "friendDeleted":
      deps.syncContacts();
      return true;
    case "memberUpdate":
      deps.syncMembers(new Channel(str(p, "group_no"), ChannelTypeGroup));
      return true;
    case "onlineStatus": {
      const uid = str(p, "uid");
      const online = num(p, "online") === 1;
      if (!deps.setOnline(uid, online, deps.now())) {
        deps.fetchChannelInfo(new Channel(uid, ChannelTypePerson));
      }
      return true;
    }
    case "syncConversationExtra":
      deps.syncConversationExtras();
      return true;
    case "syncReminders":
      deps.syncReminders();
      return true;
    case "messageRevoke":
      deps.revokeLastMessage(message.channel, str(p, "message_id"), message.fromUID);
      return true;
    case "userAvatarUpdate":
      deps.renewAvatarTag(new Channel(str(p, "uid"), ChannelTypePerson));
      deps.notifyContacts();
      return true;
    default:
      return false;
  }
}
