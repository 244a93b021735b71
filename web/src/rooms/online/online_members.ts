// The online panel's list: the signed-in user always in it, the host first, then the user,
// then by role; and the avatar colour of a uid.

import { hostIdOf, MemberRole, MemberStatus, type RoomMember } from "../api/rooms_api";

const AVATAR_COLORS = [
  "#4A90D9",
  "#E8534A",
  "#27AE60",
  "#9B59B6",
  "#F39C12",
  "#1ABC9C",
  "#E74C3C",
  "#3498DB",
];

/** h = c + (h << 5) − h over the uid's UTF-16 code units, the shift within 32 bits. */
export function memberColor(uid: string): string {
  let h = 0;
  for (let i = 0; i < uid.length; i += 1) h = uid.charCodeAt(i) + (h << 5) - h;
  return AVATAR_COLORS[Math.abs(h) % 8] ?? "#4A90D9";
}

export interface SelfUser {
  uid: string;
  name: string | undefined;
}

export function selfMember(roomId: string, self: SelfUser, now: Date): RoomMember {
  const at = now.toISOString();
  return {
    user_id: self.uid,
    user_name: self.name || "我",
    role: MemberRole.Viewer,
    status: MemberStatus.Enabled,
    room_id: roomId,
    joined_at: at,
    last_active_at: at,
    created_at: at,
    updated_at: at,
  };
}

/** The loaded members (none on a failed load) with the user added when missing, sorted. */
export function onlineList(
  roomId: string,
  members: readonly RoomMember[],
  self: SelfUser,
  now: Date,
): RoomMember[] {
  const list = members.some((m) => m.user_id === self.uid)
    ? [...members]
    : [selfMember(roomId, self, now), ...members];
  const host = hostIdOf(roomId);
  const rank = (m: RoomMember) => (m.user_id === host ? 0 : m.user_id === self.uid ? 1 : 2);
  return list.sort((a, b) => rank(a) - rank(b) || (rank(a) === 2 ? a.role - b.role : 0));
}

/** The badge of a row. */
export function memberBadge(member: RoomMember, selfUid: string): string | undefined {
  if (member.user_id === selfUid) return "我";
  if (member.role === MemberRole.Owner) return "房主";
  if (member.role === MemberRole.Host || member.role === MemberRole.Moderator) return "管理";
  return undefined;
}
