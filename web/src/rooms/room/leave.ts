// Leaving a room as the window closes: the keep-alive leave raced against a timer.

import { fireLeaveRoom } from "../api/rooms_api";

/** The leave request raced against a timer, so a closing window waits at most `ms`. */
export function leaveBeforeClose(roomId: string, ms = 1500, fire = fireLeaveRoom): Promise<void> {
  return Promise.race([fire(roomId), new Promise<void>((resolve) => setTimeout(resolve, ms))]);
}
