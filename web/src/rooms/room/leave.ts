// Leaving a room while its page is shown: the keep-alive leave when the page is hidden, the
// same leave raced against a timer when the window closes (the close waits at most that long),
// and the ordinary leave when the room page goes away.

import { useEffect } from "react";
import { fireLeaveRoom, roomsApi } from "../api/rooms_api";
import { roomPort } from "../room_port.page";

/** How long a closing window waits for the leave request. */
export const LEAVE_BEFORE_CLOSE_MS = 1500;

/** The leave request raced against a timer, so a closing window waits at most `ms`. */
export function leaveBeforeClose(
  roomId: string,
  ms = LEAVE_BEFORE_CLOSE_MS,
  fire = fireLeaveRoom,
): Promise<void> {
  let timer: ReturnType<typeof setTimeout> | undefined;
  const elapsed = new Promise<void>((resolve) => (timer = setTimeout(resolve, ms)));
  return Promise.race([fire(roomId), elapsed]).finally(() => clearTimeout(timer));
}

export function useLeaveOnExit(roomId: string): void {
  useEffect(() => {
    const onPageHide = () => void fireLeaveRoom(roomId);
    window.addEventListener("pagehide", onPageHide);
    const offClose = roomPort().onWindowClose(() => leaveBeforeClose(roomId));
    return () => {
      window.removeEventListener("pagehide", onPageHide);
      offClose();
      roomsApi.leaveRoom(roomId).catch(() => {});
    };
  }, [roomId]);
}
