// The names of a room's users: the members' list into the shared cache, and the person
// channels still to request.

import { roomsApi } from "../api/rooms_api";
import { roomPort } from "../room_port.page";
import { roomChatCaches } from "./chat_message";

export async function loadUserNameCache(roomId: string): Promise<void> {
  try {
    for (const m of await roomsApi.fetchRoomMembers(roomId)) {
      if (m.user_id && m.user_name) roomChatCaches.userNames.set(m.user_id, m.user_name);
    }
  } catch (error) {
    console.warn("[ChatPanel] members", error);
  }
}

export function fetchMissingUserInfo(uids: Iterable<string>): void {
  const port = roomPort();
  for (const uid of new Set(uids)) {
    if (uid && !uid.startsWith("host-") && !port.hasPersonInfo(uid)) port.fetchPersonInfo(uid);
  }
}
