// The bar above a conversation's messages with its pinned messages, newest first: the current
// entry's sender, pinner and text; a click jumps to it (a quick second click moves on first);
// the counter steps through them; "☰" opens the list of all of them; "✕" clears them all.

import { useCallback, useEffect, useRef, useState, type SyntheticEvent } from "react";
import type { Channel } from "../im/model/channel";
import {
  clickCounter,
  clickMessage,
  entryText,
  keptPosition,
  newestFirst,
  sameEntries,
  startPosition,
  type BarPosition,
} from "./bar_logic";
import type { PinnedEntry } from "./pinned_entry";
import type { PinnedService } from "./pinned_service";

export interface PinnedMessageBarProps {
  channel: Channel;
  service: PinnedService;
  /** A person's name as the bar shows it in this channel. */
  nameOf(uid: string, channel: Channel): string;
  /** The signed-in user's name, for entries without a pinner. */
  selfName(): string;
  onMessageClick(messageId: string, messageSeq: number): void;
  onPinnedMessageScroll?(): void;
}

const JUMP_DELAY_MS = 100;

const stop = (e: SyntheticEvent) => e.stopPropagation();
const stopAll = {
  onClick: stop,
  onMouseDown: stop,
  onMouseUp: stop,
  onPointerDown: stop,
  onPointerUp: stop,
  onContextMenu: stop,
};

const iconButton =
  "flex h-7 min-w-7 shrink-0 items-center justify-center rounded-md px-1 text-[13px] text-[var(--vn-text-secondary)] hover:bg-[var(--vn-hover)] hover:text-[var(--vn-text)] focus-visible:ring-2 focus-visible:ring-[var(--vn-theme)] focus-visible:outline-none";

export function PinnedMessageBar({
  channel,
  service,
  nameOf,
  selfName,
  onMessageClick,
}: PinnedMessageBarProps) {
  const [entries, setEntries] = useState<PinnedEntry[]>(() =>
    newestFirst(service.getPinnedMessages(channel)),
  );
  const [position, setPosition] = useState<BarPosition>(startPosition);
  const [panelOpen, setPanelOpen] = useState(false);
  const bar = useRef<HTMLDivElement>(null);
  const key = channel.getChannelKey();
  // another channel: its own list, from the first entry
  const [shownKey, setShownKey] = useState(key);
  if (shownKey !== key) {
    setShownKey(key);
    setEntries(newestFirst(service.getPinnedMessages(channel)));
    setPosition(startPosition);
  }

  const reload = useCallback(
    () => {
      const next = newestFirst(service.getPinnedMessages(channel));
      setEntries((old) => (sameEntries(old, next) ? old : next));
      setPosition((p) => {
        const kept = keptPosition(p, next.length);
        return kept.index === p.index ? p : kept;
      });
    },
    // the channel is compared by key
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [service, key],
  );

  useEffect(() => {
    const onChange = (changed: Channel) => {
      if (changed.getChannelKey() === key) reload();
    };
    service.addListener(onChange);
    const onDocumentClick = (event: MouseEvent) => {
      if (bar.current && !bar.current.contains(event.target as Node)) setPanelOpen(false);
    };
    document.addEventListener("click", onDocumentClick);
    service.syncPinnedMessages(channel).catch(() => undefined);
    return () => {
      service.removeListener(onChange);
      document.removeEventListener("click", onDocumentClick);
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [service, key, reload]);

  const jumpLater = (entry: PinnedEntry | undefined) => {
    if (!entry) return;
    setTimeout(() => onMessageClick(entry.messageId, entry.messageSeq), JUMP_DELAY_MS);
  };

  const clearAll = () => {
    service.clearAllPinnedMessages(channel).then(
      () => reload(),
      () => undefined,
    );
  };

  if (entries.length === 0) return null;
  const index = Math.min(position.index, entries.length - 1);
  const current = entries[index];
  if (!current) return null;
  const senderName = current.fromUID ? nameOf(current.fromUID, channel) : "置顶消息";
  const pinner = current.pinnedByUID
    ? nameOf(current.pinnedByUID, channel)
    : current.pinnedByName || selfName() || "未知用户";

  return (
    <div
      ref={bar}
      {...stopAll}
      data-testid="pinned-bar"
      className="relative z-10 flex h-12 shrink-0 items-center gap-2 border-b border-[var(--vn-border)] bg-[var(--vn-bg)] px-3 text-[var(--vn-text)] shadow-[0_1px_2px_rgba(0,0,0,0.04)]"
    >
      <span aria-hidden className="text-[15px]">
        📌
      </span>
      <button
        type="button"
        data-testid="pinned-bar-message"
        className="flex min-w-0 flex-1 flex-col items-start rounded-md px-1 text-left hover:bg-[var(--vn-hover)] focus-visible:ring-2 focus-visible:ring-[var(--vn-theme)] focus-visible:outline-none"
        onClick={() => {
          const next = clickMessage(position, entries.length, Date.now());
          setPosition(next);
          jumpLater(entries[next.index]);
        }}
      >
        <span className="flex w-full min-w-0 gap-2 text-xs text-[var(--vn-theme)]">
          <span className="truncate font-medium">{senderName}</span>
          <span className="shrink-0 text-[var(--vn-text-secondary)]"># {pinner}</span>
        </span>
        <span className="w-full truncate text-[13px]">{entryText(current)}</span>
      </button>
      {entries.length > 1 && (
        <button
          type="button"
          title="点击切换到下一条置顶消息"
          data-testid="pinned-bar-counter"
          className={iconButton}
          onClick={() => {
            const next = clickCounter(position, entries.length);
            setPosition(next);
            jumpLater(entries[next.index]);
          }}
        >
          {index + 1} / {entries.length}
        </button>
      )}
      <button
        type="button"
        title="查看所有置顶消息"
        aria-label="查看所有置顶消息"
        className={iconButton}
        onClick={() => setPanelOpen((open) => !open)}
      >
        ☰
      </button>
      <button
        type="button"
        title="关闭置顶消息栏"
        aria-label="关闭置顶消息栏"
        className={iconButton}
        onClick={clearAll}
      >
        ✕
      </button>
      {panelOpen && (
        <div
          data-testid="pinned-panel"
          className="absolute top-full right-3 left-3 mt-1 flex max-h-[360px] flex-col overflow-hidden rounded-lg border border-[var(--vn-border)] bg-[var(--vn-bg)] shadow-lg"
        >
          <div className="flex h-10 shrink-0 items-center justify-between border-b border-[var(--vn-border)] px-3 text-sm font-medium">
            置顶消息列表
            <button
              type="button"
              title="关闭列表"
              aria-label="关闭列表"
              className={iconButton}
              onClick={() => setPanelOpen(false)}
            >
              ✕
            </button>
          </div>
          <ul className="min-h-0 flex-1 overflow-y-auto py-1">
            {entries.map((entry, i) => (
              <li key={entry.messageId}>
                <button
                  type="button"
                  data-testid="pinned-panel-row"
                  aria-current={i === index}
                  className={`flex w-full gap-3 px-3 py-2 text-left hover:bg-[var(--vn-hover)] ${
                    i === index ? "bg-[var(--vn-bg-tertiary)]" : ""
                  }`}
                  onClick={() => {
                    setPosition({ index: i, lastClick: position.lastClick });
                    jumpLater(entry);
                  }}
                >
                  <span className="flex min-w-0 flex-1 flex-col gap-0.5">
                    <span className="truncate text-xs font-medium text-[var(--vn-theme)]">
                      {entry.fromUID ? nameOf(entry.fromUID, channel) : "未知发送者"}
                    </span>
                    <span className="truncate text-[13px]">{entryText(entry)}</span>
                    <span className="text-[11px] text-[var(--vn-text-secondary)]">
                      置顶时间: {new Date(entry.pinnedAt).toLocaleString()}
                    </span>
                  </span>
                  <span className="shrink-0 text-[11px] text-[var(--vn-text-secondary)]">
                    #{i + 1}
                  </span>
                </button>
              </li>
            ))}
          </ul>
          <button
            type="button"
            className="h-10 shrink-0 border-t border-[var(--vn-border)] text-[13px] text-[var(--vn-danger)] hover:bg-[var(--vn-hover)]"
            onClick={clearAll}
          >
            清空所有置顶
          </button>
        </div>
      )}
    </div>
  );
}
