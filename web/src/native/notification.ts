// The notification plug-in: the permission query and request (the program always grants it)
// and desktop notifications shown by the system.

import type { MockNative } from "./mock";
import { plugin } from "./index";

export type NotificationPermission = "granted" | "denied" | "default";

export interface NotificationOptions {
  title: string;
  body?: string;
}

export function isPermissionGranted(): Promise<boolean> {
  return plugin<boolean>("notification", "is_permission_granted");
}

export function requestPermission(): Promise<NotificationPermission> {
  return plugin<NotificationPermission>("notification", "request_permission");
}

/** Shows a desktop notification; a title alone may be given as a string. */
export async function sendNotification(options: NotificationOptions | string): Promise<void> {
  const { title, body } =
    typeof options === "string" ? { title: options, body: undefined } : options;
  await plugin("notification", "notify", body === undefined ? { title } : { title, body });
}

/** Scripts the plug-in on a mock; the notifications shown are collected in the returned list. */
export function mockNotificationPlugin(mock: MockNative, granted = true) {
  const shown: NotificationOptions[] = [];
  mock.onPlugin("notification", {
    is_permission_granted: () => granted,
    request_permission: () => (granted ? "granted" : "denied"),
    notify: (args) => {
      shown.push(args as NotificationOptions);
      return null;
    },
  });
  return shown;
}
