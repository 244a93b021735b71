// One row of the conversation list. Memoised: it re-renders only when its wrap, its key of
// display name, top and mute, the names its digest shows, its selection or its typer changes.

import { BellOff, Pin } from "lucide-react";
import { memo, type MouseEvent } from "react";
import { getTimeStringAutoShort2 } from "../data/date_texts";
import type { ConversationWrap } from "../data/conversation_wrap";
import { VnAvatar } from "../services/avatar/VnAvatar";
import { displayName, secondLine, type DigestDeps } from "./digest";
import { isPinned } from "./sort";
import { ROW_HEIGHT } from "./visible_range";

export interface ConversationItemProps {
  conversationWrap: ConversationWrap;
  selected: boolean;
  /** Display name, top and mute joined with "|". */
  channelInfoKey: string;
  /** The names of the people the digest names (a group's last sender, a revoker), "|"-joined. */
  namedTitles: string;
  /** The typer's name while someone types here, else undefined. */
  typingName: string | undefined;
  digestDeps: DigestDeps;
  onClick(wrap: ConversationWrap): void;
  onContextMenu(wrap: ConversationWrap, event: MouseEvent): void;
  /** Counts renders (benchmarks and tests). */
  onRender?: (wrap: ConversationWrap) => void;
}

function TypingDots() {
  return (
    <span className="inline-flex items-center gap-[3px]" aria-hidden>
      {[0, 1, 2].map((i) => (
        <span
          key={i}
          className="h-1 w-1 animate-bounce rounded-full bg-[var(--vn-theme)]"
          style={{ animationDelay: `${i * 0.15}s` }}
        />
      ))}
    </span>
  );
}

function ConversationItemView({
  conversationWrap: wrap,
  selected,
  typingName,
  digestDeps,
  onClick,
  onContextMenu,
  onRender,
}: ConversationItemProps) {
  onRender?.(wrap);
  const info = wrap.channelInfo;
  const muted = !!info?.mute;
  const line = secondLine(
    wrap,
    typingName === undefined ? undefined : { fromName: typingName },
    digestDeps,
  );
  const time = wrap.timestamp ? getTimeStringAutoShort2(wrap.timestamp * 1000, true) : "";
  const identityIcon =
    typeof info?.orgData.identityIcon === "string" ? info.orgData.identityIcon : "";
  const identitySize = info?.orgData.identitySize as
    { width?: number; height?: number } | undefined;
  return (
    <li
      role="option"
      aria-selected={selected}
      data-testid="conversation-row"
      data-channel={wrap.channel.getChannelKey()}
      style={{ height: ROW_HEIGHT }}
      className={`flex cursor-default select-none items-center gap-3 px-3 ${
        selected ? "bg-[var(--vn-selected)]" : "hover:bg-[var(--vn-hover)]"
      }`}
      onClick={() => onClick(wrap)}
      onContextMenu={(event) => {
        event.preventDefault();
        onContextMenu(wrap, event);
      }}
    >
      <VnAvatar channel={wrap.channel} style={{ width: 44, height: 44, flex: "none" }} />
      <div className="flex min-w-0 flex-1 flex-col gap-1">
        <div className="flex items-center gap-1">
          <span
            className="truncate text-[14px] font-medium text-[var(--vn-text)]"
            data-testid="conversation-name"
          >
            {displayName(wrap)}
          </span>
          {identityIcon && (
            <img
              src={identityIcon}
              alt=""
              style={{ width: identitySize?.width ?? 16, height: identitySize?.height ?? 16 }}
            />
          )}
          {muted && (
            <BellOff
              size={13}
              className="flex-none text-[var(--vn-text-secondary)]"
              aria-label="免打扰"
            />
          )}
          <span className="flex-1" />
          {isPinned(wrap) && (
            <Pin
              size={12}
              className="flex-none text-[var(--vn-text-secondary)]"
              aria-label="置顶"
              data-testid="conversation-pin"
            />
          )}
          <span className="flex-none text-[12px] text-[var(--vn-text-secondary)]">{time}</span>
        </div>
        <div className="flex items-center gap-2">
          <span
            className="min-w-0 flex-1 truncate text-[13px] text-[var(--vn-text-secondary)]"
            data-testid="conversation-digest"
          >
            {line.kind === "typing" ? (
              <span className="inline-flex items-center">
                <TypingDots />
                {"\u00a0\u00a0"}
                {line.name ?? ""}正在输入
              </span>
            ) : (
              <>
                {line.draft && <span className="text-[var(--vn-danger)]">[草稿]</span>}
                {line.reminders.map((text, i) => (
                  <span key={i} className="text-[var(--vn-danger)]">
                    {text}
                  </span>
                ))}
                {line.digest}
              </>
            )}
          </span>
          {wrap.unread > 0 && (
            <span
              data-testid="conversation-unread"
              data-muted={muted ? "1" : "0"}
              className={`min-w-[18px] flex-none rounded-full px-[5px] text-center text-[11px] leading-[18px] text-white ${
                muted ? "bg-[var(--vn-badge-muted)]" : "bg-[var(--vn-danger)]"
              }`}
            >
              {wrap.unread}
            </span>
          )}
        </div>
      </div>
    </li>
  );
}

export const ConversationItem = memo(ConversationItemView);
