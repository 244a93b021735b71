// What the application core needs of the IM client: connect and disconnect with the signed-in
// user, an address source, the connection status and the conversations' unread state. The IM
// client is reached only through this interface, so that start-up and sign-out do not depend
// on its internals.

import { ConnectStatus } from "../im/connection/connect_status";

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

export interface ImLink {
  connect(uid: string, token: string): void;
  disconnect(): void;
  /** Asked before each connect; undefined means no address yet. */
  setAddressSource(source: () => Promise<string | undefined>): void;
  status(): ConnectStatus;
  /** Calls `listener` on every status change; returns the function that stops it. */
  onStatus(listener: (status: ConnectStatus, reasonCode: number) => void): () => void;
  /** The device id that client message numbers carry. */
  setDeviceId(id: string): void;
  conversation(channel: ChannelRef): ConversationState | undefined;
  /** The logo of the channel's cached information, when it has one. */
  channelLogo(channel: ChannelRef): string | undefined;
}

/** An IM link that does nothing (windows without the chat). */
export const noImLink: ImLink = {
  connect: () => {},
  disconnect: () => {},
  setAddressSource: () => {},
  status: () => ConnectStatus.Disconnect,
  onStatus: () => () => {},
  setDeviceId: () => {},
  conversation: () => undefined,
  channelLogo: () => undefined,
};
