// Telling the user about arriving messages over the main window's page: the sound and the desktop
// notification card, and the user's switch for them.

import { RUZoz } from "../../core/ruzoz";
import { REDAD } from "../../im/client";
import type { ChannelInfo } from "../../im/managers/channel_info";
import type { Message } from "../../im/model/message";
import { hasNativeBridge, invoke } from "../../native";
import {
  announceMessage,
  pushDesktopNotification as pushCard,
  sendNotification as sendCard,
} from "./announce";
import { showBrowserNotification } from "./browser_notification";
import { allowNotify as allowed } from "./decision";
import type { NotifyEnv } from "./notify_env";
import { TipsAudio } from "./tips_audio";

const sound = new TipsAudio();

/** The main window's page: the page's IM client, its sign-in record and the notify window. */
const pageEnv: NotifyEnv = {
  channelInfo: (channel) => REDAD.shared().channelManager.getChannelInfo(channel),
  notificationIsClose: () => RUZoz.shared.notificationIsClose,
  selfUid: () => RUZoz.loginInfo.uid ?? "",
  desktop: hasNativeBridge,
  pageInFront: () => document.hasFocus() && document.visibilityState === "visible",
  pushNotification: (payload) => invoke("push_notification", { payload }),
  browserNotify: showBrowserNotification,
  openConversation: (channel) =>
    RUZoz.endpoints.showConversation({
      channelID: channel.channelID,
      channelType: channel.channelType,
    }),
  playSound: () => sound.play(),
  now: Date.now,
};

/** Decides whether the message is announced and, when it is, shows its card and plays the sound. */
export function notifyForMessage(message: Message, env: NotifyEnv = pageEnv): void {
  announceMessage(message, env);
}

/** Whether the message may be announced at all (sound or card). */
export function allowNotify(message: Message, env: NotifyEnv = pageEnv): boolean {
  return allowed(message, env);
}

/** Shows the message's card when it deserves one. */
export function sendNotification(
  message: Message,
  text: string,
  env: NotifyEnv = pageEnv,
): Promise<void> {
  return sendCard(message, text, env);
}

/** Asks the notify window to show the card unless the main window is in front. */
export function pushDesktopNotification(
  message: Message,
  channelInfo: ChannelInfo | undefined,
  text: string,
  env: NotifyEnv = pageEnv,
): Promise<void> {
  return pushCard(message, channelInfo, text, env);
}

/** The steps that make the message sound ahead of its first use, each for a task of its own. */
export function tipsAudioPreparation(): (() => void)[] {
  return sound.preparation();
}

/** Plays the message sound. */
export function tipsAudio(): void {
  sound.play();
}

/** Whether the user switched notifications off (kept across sign-outs). */
export function notificationIsClose(): boolean {
  return RUZoz.shared.notificationIsClose;
}

export function setNotificationIsClose(closed: boolean): void {
  RUZoz.shared.notificationIsClose = closed;
}
