// The time and delivery mark after a message's content.

import { Check, CheckCheck, Clock } from "lucide-react";
import type { CSSProperties, ReactNode } from "react";
import type { MessageWrap } from "../../../data/message_wrap";
import { messageTrail, type TrailMark } from "./trail";

// made once: every own row shows one of them
const MARK_ICONS: Record<TrailMark, ReactNode> = {
  none: null,
  sending: <Clock size={12} aria-label="发送中" />,
  sent: <Check size={13} aria-label="已发送" />,
  read: <CheckCheck size={13} aria-label="已读" />,
};

export function MessageTrail({
  message,
  timeStyle,
  statusStyle,
}: {
  message: MessageWrap;
  timeStyle?: CSSProperties;
  statusStyle?: CSSProperties;
}) {
  const trail = messageTrail({
    send: message.send,
    status: message.status,
    timestamp: message.timestamp,
    readedCount: message.readedCount,
    edited: message.remoteExtra.isEdit,
  });
  return (
    <span className="ml-2 inline-flex shrink-0 items-center gap-0.5 align-bottom text-[11px] opacity-70 select-none">
      <span style={timeStyle}>
        {trail.edited}
        {trail.time}
      </span>
      <span className="inline-flex items-center" style={statusStyle} data-mark={trail.mark}>
        {MARK_ICONS[trail.mark]}
        {trail.readCount}
      </span>
    </span>
  );
}
