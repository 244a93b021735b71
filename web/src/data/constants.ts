// The front end's shared constant tables: extension points, roles and states, relations, the
// content-type constants (three of them only inside the front end) and reason-code names.

import {
  MessageContentType,
  MessageContentTypeConst as FrontEndContentTypes,
} from "../im/model/content_type";

export const EndpointID = {
  loginWidget: "loginWidget",
  homeWidget: "homeWidget",
  routePrefix: "route:",
  menusPrefix: "menus:",
  conversationListItem: "conversationList.item",
  showConversation: "showConversation",
  clearChannelMessages: "clearChannelMessages",
  emojiService: "emojiService",
  messageNotify: "messageNotify",
  pinnedMessageBar: "pinned.message.bar",
} as const;

export const EndpointCategory = {
  routes: "routes",
  menus: "menus",
  channelSetting: "channelSetting",
  userInfo: "userInfo",
  channelManage: "channelManage",
  contactsHeader: "contactsHeader",
  messageContextMenus: "messageContextMenus",
  friendApplyDataChange: "friendApplyDataChange",
  chatMenusPopover: "chatMenusPopover",
  chatToolbars: "chatToolbars",
  channelHeaderRightItems: "channelHeaderRightItems",
  organizational: "organizational",
  organizationalLayer: "organizationalLayer",
  pinnedMessageBar: "pinnedMessageBar",
} as const;

export const GroupRole = { normal: 0, owner: 1, manager: 2 } as const;
export const SubscriberStatus = { unknown: 0, normal: 1, blacklist: 2 } as const;
export const UserRelation = { stranger: 0, friend: 1, blacklist: 2 } as const;

function omit<T extends object, K extends keyof T>(record: T, keys: readonly K[]): Omit<T, K> {
  const dropped = new Set<PropertyKey>(keys);
  return Object.fromEntries(Object.entries(record).filter(([key]) => !dropped.has(key))) as Omit<
    T,
    K
  >;
}

/** The front end's content-type constants: its own three and the wire types it shows. */
export const MessageContentTypeConst = {
  ...FrontEndContentTypes,
  ...omit(MessageContentType, [
    "unknown",
    "text",
    "redPacket",
    "transfer",
    "signalError",
    "cmd",
    "signalMessage",
  ]),
} as const;

/** Content types shown as unsupported: none. */
export const unsupportMessageTypes: readonly number[] = [];

export const MessageReasonCode = {
  reasonUnknown: 0,
  reasonSuccess: 1,
  reasonAuthFail: 2,
  reasonSubscriberNotExist: 3,
  reasonInBlacklist: 4,
  reasonChannelNotExist: 5,
  reasonUserNotOnNode: 6,
  reasonSenderOffline: 7,
  reasonMsgKeyError: 8,
  reasonPayloadDecodeError: 9,
  reasonForwardSendPacketError: 10,
  reasonNotAllowSend: 11,
  reasonConnectKick: 12,
  reasonNotInWhitelist: 13,
  reasonQueryTokenError: 14,
  reasonSystemError: 15,
} as const;

/** The spacing of message order values. */
export const OrderFactor = 10_000;
