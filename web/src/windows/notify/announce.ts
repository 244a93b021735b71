// The announcement of one message: the decision, the card (the notify window's, or the
// browser's own outside the program) and the sound. Every failure on this path is silent.

import { displayNameOf } from "../../data/channel_lookup";
import type { ChannelInfo } from "../../im/managers/channel_info";
import type { Message } from "../../im/model/message";
import { allowNotify, cardAllowed, notificationText } from "./decision";
import type { NotifyEnv } from "./notify_env";
import { notificationPayload } from "./payload";

/** Shows the card in the notify window unless the main window's page is in front. */
export async function pushDesktopNotification(
  message: Message,
  channelInfo: ChannelInfo | undefined,
  text: string,
  env: NotifyEnv,
): Promise<void> {
  if (env.pageInFront()) return;
  const payload = notificationPayload(message, channelInfo, text, env.now());
  try {
    await env.pushNotification(payload);
  } catch {
    // no notify window, or it could not be told: the user still heard the sound
  }
}

/** The card of a message with a text, when the message deserves one. */
export async function sendNotification(
  message: Message,
  text: string,
  env: NotifyEnv,
): Promise<void> {
  if (!cardAllowed(message, text, env)) return;
  const channelInfo = env.channelInfo(message.channel);
  if (env.desktop()) {
    await pushDesktopNotification(message, channelInfo, text, env);
    return;
  }
  env.browserNotify({
    title: displayNameOf(channelInfo) ?? "通知",
    body: text,
    onClick: () => env.openConversation(message.channel),
  });
}

/** The decision, then the card and, for a message that is kept, the sound. */
export function announceMessage(message: Message, env: NotifyEnv): void {
  if (!allowNotify(message, env)) return;
  const text = notificationText(message, env);
  void sendNotification(message, text, env);
  if (!message.header.noPersist) env.playSound();
}
