// What the notify window's page uses of the native side: the `notification` event and the
// three window commands. Their rejections change nothing on the page.

import { invoke, listen } from "../../../native";
import type { NotificationPayload } from "../payload";

export interface HostNative {
  onNotification(cb: (payload: NotificationPayload) => void): () => void;
  resize(height: number): void;
  hide(): void;
  open(channelId: string, channelType: number): void;
}

function text(value: unknown): string {
  return typeof value === "string" ? value : "";
}

/** The card of an event payload; none when it is not a card. */
export function readPayload(value: unknown): NotificationPayload | undefined {
  if (typeof value !== "object" || value === null) return undefined;
  const p = value as Record<string, unknown>;
  if (typeof p.channelId !== "string" || typeof p.channelType !== "number") return undefined;
  const avatarUrl = typeof p.avatarUrl === "string" && p.avatarUrl !== "" ? p.avatarUrl : null;
  return {
    id: text(p.id),
    channelId: p.channelId,
    channelType: p.channelType,
    title: text(p.title),
    body: text(p.body),
    avatarUrl,
    avatarText: text(p.avatarText),
    avatarColor: text(p.avatarColor),
    fromUid: text(p.fromUid),
    messageId: text(p.messageId),
  };
}

const ignore = () => {};

export const hostNative: HostNative = {
  onNotification(cb) {
    return listen("notification", (event) => {
      const payload = readPayload(event.payload);
      if (payload) cb(payload);
    });
  },
  resize: (height) => void invoke("resize_notify", { height }).catch(ignore),
  hide: () => void invoke("hide_notify_window").catch(ignore),
  open: (channelId, channelType) =>
    void invoke("activate_main_and_open", { channelId, channelType }).catch(ignore),
};

/** The height the window is sized to: the content's, at least 1. */
export function windowHeightOf(contentHeight: number): number {
  return Math.max(1, Math.ceil(contentHeight));
}
