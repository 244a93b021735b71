// The front end's shared constant tables: extension points, roles and states, relations, the
// content-type constants (three of them only inside the front end) and reason-code names.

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
} as const;

export const GroupRole = { normal: 0, owner: 1, manager: 2 } as const;
export const SubscriberStatus = { unknown: 0, normal: 1, blacklist: 2 } as const;
export const UserRelation = { stranger: 0, friend: 1, blacklist: 2 } as const;

export const MessageContentTypeConst = {
  historySplit: -3,
  typing: -2,
  time: -1,
  image: 2,
  gif: 3,
  voice: 4,
  smallVideo: 5,
  location: 6,
  card: 7,
  file: 8,
  mergeForward: 11,
  lottieSticker: 12,
  lottieEmojiSticker: 13,
  joinOrganization: 16,
  screenshot: 20,
  game: 101,
  addMembers: 1002,
  removeMembers: 1003,
  channelUpdate: 1005,
  newGroupOwner: 1008,
  approveGroupMember: 1009,
  rtcResult: 9989,
  rtcSwitchToVideo: 9990,
  rtcSwitchToVideoReply: 9991,
  rtcCancel: 9992,
  rtcSwitchToAudio: 9993,
  rtcData: 9994,
  rtcMissed: 9995,
  rtcReceived: 9996,
  rtcRefue: 9997,
  rtcAccept: 9998,
  rtcHangup: 9999,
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
