// What the notification decision reads and calls: the IM client's channel cache, the user's
// switch, the signed-in uid, the window and the native commands. Tests give their own.

import type { ChannelInfo } from "../../im/managers/channel_info";
import type { Channel } from "../../im/model/channel";
import type { NotificationPayload } from "./payload";

export interface BrowserCard {
  title: string;
  body: string;
  onClick(): void;
}

export interface NotifyEnv {
  /** The cached channel information; never fetched from here. */
  channelInfo(channel: Channel): ChannelInfo | undefined;
  /** The user switched notifications off. */
  notificationIsClose(): boolean;
  /** The signed-in user's uid ("" when nobody is signed in). */
  selfUid(): string;
  /** Inside the program; outside it the browser's own notification stands in for the card. */
  desktop(): boolean;
  /** The main window's page has the input focus and is visible. */
  pageInFront(): boolean;
  /** Asks the native side to show the card (`push_notification`). */
  pushNotification(payload: NotificationPayload): Promise<unknown>;
  /** The browser build's notification. */
  browserNotify(card: BrowserCard): void;
  openConversation(channel: Channel): void;
  playSound(): void;
  /** Milliseconds since the epoch. */
  now(): number;
}
