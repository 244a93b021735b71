// The application's event bus.

import mitt from "mitt";

export type AppEvents = {
  "images-list-changed": string;
  "wallet-open": undefined;
  "userinfo-show-remark-edit": undefined;
  "friend-applys-unread-count": number;
};

export function createEventBus() {
  return mitt<AppEvents>();
}

export type EventBus = ReturnType<typeof createEventBus>;
