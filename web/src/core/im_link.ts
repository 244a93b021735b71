// What the application core uses of the IM client: connect and disconnect with the signed-in
// user, an address source, the connection status, the conversations' unread state and the
// cached channel information (for logos); a slice
// of the one IM interface. Windows without the chat get `noImLink`.

import { ConnectStatus } from "../im/connection/connect_status";
import type { ImPort } from "../im/port";

export { ConnectStatus };

/** The CONNACK reason code of a refused sign-in token. */
export const REASON_AUTH_FAIL = 2;

export interface ConversationState {
  unread: number;
  lastMessageSeq: number | undefined;
}

export interface ChannelRef {
  channelID: string;
  channelType: number;
}

export type ImLink = Pick<
  ImPort,
  | "connect"
  | "disconnect"
  | "setAddressSource"
  | "status"
  | "onStatus"
  | "setDeviceId"
  | "findConversation"
  | "getChannelInfo"
>;

/** An IM link that does nothing (windows without the chat). */
export const noImLink: ImLink = {
  connect: () => {},
  disconnect: () => {},
  setAddressSource: () => {},
  status: () => ConnectStatus.Disconnect,
  onStatus: () => () => {},
  setDeviceId: () => {},
  findConversation: () => undefined,
  getChannelInfo: () => undefined,
};
