// What the data sources read from the application core: avatar addresses and tags, the
// signed-in user, the REST base and whether the page runs inside the desktop program.

import type { Channel } from "../../im/model/channel";

export interface AppPort {
  avatarUser(uid: string): string;
  /** Stores a server-given avatar version; true when it changed. */
  setChannelAvatarVersion(channel: Channel, version: string | number): boolean;
  loginUID(): string;
  /** The REST base as configured (may be relative), for image addresses. */
  apiURL(): string;
  /** True inside the desktop program (the store and media cache exist). */
  isDesktop(): boolean;
}
