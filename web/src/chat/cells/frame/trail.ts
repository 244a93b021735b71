// The trail after a message's content: "已编辑", the clock time, and for own messages the
// delivery mark (sending clock, single tick, double tick with the read count).

import { MessageStatus } from "../../../im/model/message_status";

export type TrailMark = "none" | "sending" | "sent" | "read";

export interface TrailInput {
  send: boolean;
  status: number;
  /** Seconds since 1970. */
  timestamp: number;
  readedCount: number;
  edited: boolean;
}

export interface Trail {
  edited: string;
  time: string;
  mark: TrailMark;
  /** The number after a double tick; shown only above 1. */
  readCount: string;
}

export function messageTrail(input: TrailInput): Trail {
  let mark: TrailMark = "none";
  if (input.send && input.status !== MessageStatus.Fail) {
    if (input.status === MessageStatus.Wait) mark = "sending";
    else if (input.readedCount >= 1) mark = "read";
    else mark = "sent";
  }
  return {
    edited: input.edited ? "已编辑\u00a0" : "",
    time: clockTime(input.timestamp),
    mark,
    readCount: mark === "read" && input.readedCount > 1 ? String(input.readedCount) : "",
  };
}

const two = (n: number) => (n < 10 ? "0" : "") + String(n);

/** The local clock time of a moment given in seconds, as "HH:mm:ss" (each row draws one). */
export function clockTime(seconds: number): string {
  const at = new Date(seconds * 1000);
  return `${two(at.getHours())}:${two(at.getMinutes())}:${two(at.getSeconds())}`;
}
