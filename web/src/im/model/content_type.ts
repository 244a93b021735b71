// Content types of message payloads.

export const MessageContentType = {
  unknown: 0,
  text: 1,
  image: 2,
  gif: 3,
  voice: 4,
  smallVideo: 5,
  location: 6,
  card: 7,
  file: 8,
  redPacket: 9,
  transfer: 10,
  mergeForward: 11,
  lottieSticker: 12,
  lottieEmojiSticker: 13,
  joinOrganization: 16,
  screenshot: 20,
  signalError: 98,
  cmd: 99,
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
  signalMessage: 21000,
} as const;

/** Types known only inside the front end, never on the wire. */
export const MessageContentTypeConst = {
  historySplit: -3,
  typing: -2,
  time: -1,
} as const;

export function isSystemMessage(type: number): boolean {
  return type >= 1000 && type <= 2000;
}
