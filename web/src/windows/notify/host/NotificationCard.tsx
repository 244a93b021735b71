// One card: the avatar, the title and the body on one line each, and a close button shown
// while the pointer is over the card. A click anywhere else on it opens the conversation.

import { X } from "lucide-react";
import type { KeyboardEvent } from "react";
import type { NotificationPayload } from "../payload";

const FALLBACK_COLOR = "#4A90D9";

export interface NotificationCardProps {
  payload: NotificationPayload;
  onOpen(): void;
  onClose(): void;
  onPointerEnter(): void;
  onPointerLeave(): void;
}

function Avatar({ payload }: { payload: NotificationPayload }) {
  if (payload.avatarUrl) {
    return (
      <img
        src={payload.avatarUrl}
        alt=""
        width={40}
        height={40}
        className="h-10 w-10 shrink-0 rounded-full object-cover"
      />
    );
  }
  return (
    <div
      aria-hidden="true"
      className="flex h-10 w-10 shrink-0 items-center justify-center rounded-full text-base font-semibold text-white select-none"
      style={{ background: payload.avatarColor || FALLBACK_COLOR }}
    >
      {payload.avatarText}
    </div>
  );
}

export function NotificationCard(props: NotificationCardProps) {
  const { payload } = props;
  const onKey = (event: KeyboardEvent) => {
    if (event.key === "Enter" || event.key === " ") {
      event.preventDefault();
      props.onOpen();
    }
  };
  return (
    <div
      role="button"
      tabIndex={0}
      data-testid="notification-card"
      data-channel-id={payload.channelId}
      onClick={props.onOpen}
      onKeyDown={onKey}
      onPointerEnter={props.onPointerEnter}
      onPointerLeave={props.onPointerLeave}
      className="group relative flex cursor-pointer items-center gap-3 rounded-xl border border-[var(--vn-border)] bg-[var(--vn-bg)] px-3 py-2.5 text-left shadow-[0_4px_14px_rgba(0,0,0,0.16)] transition-colors outline-none hover:bg-[var(--vn-bg-secondary)] focus-visible:ring-2 focus-visible:ring-[var(--vn-theme)]"
    >
      <Avatar payload={payload} />
      <div className="min-w-0 flex-1 pr-5">
        <div className="truncate text-sm leading-5 font-medium text-[var(--vn-text)]">
          {payload.title}
        </div>
        <div className="truncate text-[13px] leading-5 text-[var(--vn-text-secondary)]">
          {payload.body}
        </div>
      </div>
      <button
        type="button"
        title="关闭"
        aria-label="关闭"
        onClick={(event) => {
          event.stopPropagation();
          props.onClose();
        }}
        className="absolute top-1.5 right-1.5 hidden h-6 w-6 items-center justify-center rounded-full text-[var(--vn-text-secondary)] group-hover:flex hover:bg-[var(--vn-hover)] hover:text-[var(--vn-text)]"
      >
        <X size={14} strokeWidth={2.25} />
      </button>
    </div>
  );
}
