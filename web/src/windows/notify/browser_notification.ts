// The plain browser build's stand-in for the notify window: the browser's own notification,
// closed after five seconds; a click brings the page forward and opens the conversation.

import type { BrowserCard } from "./notify_env";

const CLOSE_AFTER_MS = 5000;

export function showBrowserNotification(card: BrowserCard): void {
  if (typeof Notification === "undefined") return;
  const show = () => {
    const shown = new Notification(card.title, { body: card.body, tag: "message" });
    shown.onclick = () => {
      window.focus();
      card.onClick();
      shown.close();
    };
    setTimeout(() => shown.close(), CLOSE_AFTER_MS);
  };
  if (Notification.permission === "granted") {
    show();
    return;
  }
  if (Notification.permission === "denied") return;
  Notification.requestPermission().then(
    (answer) => {
      if (answer === "granted") show();
    },
    () => {},
  );
}
