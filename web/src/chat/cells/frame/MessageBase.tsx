// The frame of an ordinary message: side, sender name, avatar, selection box, failure icon and
// reason, the bubble and its right-click menu.

import { CircleAlert } from "lucide-react";
import type { CSSProperties, ReactNode } from "react";
import type { MessageWrap } from "../../../data/message_wrap";
import { PersonAvatar } from "./PersonAvatar";
import { usePersonInfo, type CellContext } from "../cell_context";
import { frameLayout, senderDisplayName } from "./frame_layout";
import { getTitleColor } from "./name_color";

export interface MessageBaseProps {
  message: MessageWrap;
  context: CellContext;
  hiddeBubble?: boolean;
  bubbleStyle?: CSSProperties;
  children: ReactNode;
}

const AVATAR = 36;

export function MessageBase({
  message,
  context,
  hiddeBubble,
  bubbleStyle,
  children,
}: MessageBaseProps) {
  const sender = usePersonInfo(context, message.fromUID);
  const layout = frameLayout({
    send: message.send,
    status: message.status,
    reasonCode: message.reasonCode,
    bubblePosition: message.bubblePosition,
    senderKnown: !!sender,
  });
  const editOn = context.editOn();
  const own = layout.side === "right";
  const name = senderDisplayName(sender);

  const resend = async () => {
    if (await context.confirm("是否重新发送？")) context.resendMessage(message);
  };

  const rounding = own
    ? `rounded-2xl ${layout.joinedAbove ? "rounded-tr-md" : ""} ${layout.joinedBelow ? "rounded-br-md" : ""}`
    : `rounded-2xl ${layout.joinedAbove ? "rounded-tl-md" : ""} ${layout.joinedBelow ? "rounded-bl-md" : ""}`;
  const bubble = hiddeBubble
    ? ""
    : own
      ? "bg-[var(--vn-theme)] text-white px-3 py-2 shadow-sm"
      : "bg-[var(--vn-bg)] text-[var(--vn-text)] px-3 py-2 shadow-sm";

  const checkBox = editOn && (
    <input
      type="checkbox"
      className="mx-2 h-4 w-4 shrink-0 self-center accent-[var(--vn-theme)]"
      checked={!!message.checked}
      readOnly
      aria-label="选择消息"
    />
  );

  return (
    <div
      className={`flex px-4 ${layout.gapBelow === "large" ? "pb-3" : "pb-0.5"} ${message.checked ? "bg-[var(--vn-hover)]" : ""}`}
      onClick={editOn ? () => context.checkeMessage(message, !message.checked) : undefined}
    >
      {!own && checkBox}
      <div className={`flex min-w-0 flex-1 items-end gap-2 ${own ? "flex-row-reverse" : ""}`}>
        {layout.avatarSpace && (
          <div className="shrink-0" style={{ width: AVATAR, height: AVATAR }}>
            {layout.showAvatar && (
              <button
                type="button"
                aria-label={name}
                className="rounded-full focus-visible:outline-2 focus-visible:outline-[var(--vn-theme)]"
                onClick={(e) => context.onTapAvatar(message.fromUID, e)}
              >
                <PersonAvatar uid={message.fromUID} size={AVATAR} />
              </button>
            )}
          </div>
        )}
        <div className={`flex min-w-0 max-w-[70%] flex-col ${own ? "items-end" : "items-start"}`}>
          {layout.showName && (
            <div className="mb-0.5 px-1 text-xs font-medium" style={{ color: getTitleColor(name) }}>
              {name}
            </div>
          )}
          <div className={`flex items-center gap-1.5 ${own ? "flex-row-reverse" : ""}`}>
            <div
              className={`min-w-0 break-words ${rounding} ${bubble}`}
              style={hiddeBubble ? bubbleStyle : undefined}
              onContextMenu={(e) => {
                e.preventDefault();
                context.showContextMenus(message, e);
              }}
            >
              {children}
            </div>
            {layout.showFailure && (
              <button
                type="button"
                aria-label="发送失败"
                className="shrink-0 text-[var(--vn-danger)]"
                onClick={(e) => {
                  e.stopPropagation();
                  void resend();
                }}
              >
                <CircleAlert size={18} />
              </button>
            )}
          </div>
          {layout.failureReason && (
            <div className="mt-0.5 px-1 text-xs text-[var(--vn-danger)]">
              {layout.failureReason}
            </div>
          )}
        </div>
      </div>
      {own && checkBox}
    </div>
  );
}
