// Telling the user about arriving messages: the sound and the desktop notification card.

export { cardAllowed, notificationText } from "./decision";
export { AVATAR_PALETTE, avatarColorFor, type NotificationPayload } from "./payload";
export { ensureNotificationPermission } from "./permission.page";
export type { NotifyEnv } from "./notify_env";
export {
  allowNotify,
  notificationIsClose,
  notifyForMessage,
  pushDesktopNotification,
  sendNotification,
  setNotificationIsClose,
  tipsAudio,
  tipsAudioPreparation,
} from "./notify.page";
