// What the client caches per channel: its information and its members.

import { Channel } from "../model/channel";

export class ChannelInfo {
  channel = new Channel("", 0);
  title = "";
  logo = "";
  mute = false;
  top = false;
  online = false;
  /** Seconds since 1970. */
  lastOffline = 0;
  /** Further fields that the application fills. */
  orgData: Record<string, unknown> = {};
}

/** A member of a channel. */
export class Subscriber {
  uid = "";
  name = "";
  remark = "";
  avatar = "";
  role = 0;
  version = 0;
  isDeleted = false;
  status = 0;
  channel = new Channel("", 0);
  orgData: Record<string, unknown> = {};
}
