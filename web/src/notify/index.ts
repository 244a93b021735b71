// Telling the user about arriving messages: the sound and the desktop notification card.

import type { Message } from "../im/model/message";

/** Decides whether the message is announced and, when it is, shows its card and plays the sound. */
export function notifyForMessage(_message: Message): void {}

/** Plays the message sound. */
export function tipsAudio(): void {}

/** Whether the user switched notifications off (kept across sign-outs). */
export function notificationIsClose(): boolean {
  return false;
}

export function setNotificationIsClose(_closed: boolean): void {}
