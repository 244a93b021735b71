// Who may revoke a message: one with a server id, sent by the user or (in a group) by anyone
// when the user owns or manages the group, and only while it is younger than the revoke window.
// The window is the service's revoke seconds capped at 60, or 60 when the service gives 0 or less.

import { GroupRole } from "../../data/constants";
import { ChannelTypeGroup } from "../../im/model/channel";

export const MAX_REVOKE_SECONDS = 60;

export function revokeWindow(revokeSecond: number): number {
  return revokeSecond > 0 ? Math.min(revokeSecond, MAX_REVOKE_SECONDS) : MAX_REVOKE_SECONDS;
}

export interface RevokeCase {
  messageID: string;
  /** The message's time in seconds. */
  timestamp: number;
  sentBySelf: boolean;
  channelType: number;
  /** The user's membership role in the group, when known. */
  myRole: number | undefined;
  /** Now, in seconds. */
  now: number;
  revokeSecond: number;
}

export function canRevoke(c: RevokeCase): boolean {
  if (!c.messageID) return false;
  const manages =
    c.channelType === ChannelTypeGroup &&
    (c.myRole === GroupRole.owner || c.myRole === GroupRole.manager);
  if (!c.sentBySelf && !manages) return false;
  return c.now - c.timestamp <= revokeWindow(c.revokeSecond);
}
