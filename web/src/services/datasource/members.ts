// Member records of a group as the IM client keeps them, with the avatar-version check that
// makes every avatar of a member whose picture changed resolve again.

import { Subscriber } from "../../im/managers/channel_info";
import { Channel, ChannelTypePerson } from "../../im/model/channel";
import { num, str as text, type JSONObject } from "../../im/model/json_fields";
import type { ImPort } from "../../im/port";
import type { AppPort } from "./app_port";

const ROLE_OWNER = 1;
const ROLE_MANAGER = 2;

export function toSubscriber(record: JSONObject, channel: Channel, app: AppPort): Subscriber {
  const s = new Subscriber();
  s.uid = text(record, "uid");
  s.name = text(record, "name");
  s.remark = text(record, "remark");
  s.role = num(record, "role");
  s.version = num(record, "version");
  s.isDeleted = num(record, "is_deleted") === 1;
  s.status = num(record, "status");
  s.orgData = record;
  s.avatar = app.avatarUser(s.uid);
  s.channel = channel;
  return s;
}

/** The person channels whose stored avatar version changed with these records. */
export function changedAvatars(records: readonly JSONObject[], app: AppPort): Channel[] {
  const changed: Channel[] = [];
  for (const record of records) {
    const version = record.avatar_version;
    if (typeof version !== "string" && typeof version !== "number" && typeof version !== "bigint") {
      continue;
    }
    const person = new Channel(text(record, "uid"), ChannelTypePerson);
    if (app.setChannelAvatarVersion(person, version.toString())) changed.push(person);
  }
  return changed;
}

function rank(role: number): number {
  if (role === ROLE_OWNER) return 999;
  if (role === ROLE_MANAGER) return 2;
  return 0;
}

/** Owner first, then managers, then members (stable within a rank). */
export function sortByRole(members: Subscriber[]): Subscriber[] {
  return [...members].sort((a, b) => rank(b.role) - rank(a.role));
}

/** Announces the cached information of each channel, so its avatars resolve again. */
export function notifyAvatarChanged(channels: readonly Channel[], im: ImPort): void {
  for (const channel of channels) {
    const info = im.getChannelInfo(channel);
    if (info) im.notifyChannelInfoListeners(info);
  }
}
