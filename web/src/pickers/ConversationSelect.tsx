// The conversation picker: a strip of the chosen avatars with the search field, "最近聊天" and
// "好友" with a check box per row, "确定" (with the count) and "取消".

import { Check, Search } from "lucide-react";
import { useEffect, useMemo, useRef, useState } from "react";
import type { Channel } from "../im/model/channel";
import {
  filterFriends,
  filterRecent,
  finishTitle,
  isChosen,
  orderRecent,
  toggleChoice,
  type PickEntry,
  type RecentConversation,
} from "./conversation_choice";
import { clientConversationSource, type ConversationSource } from "./conversation_source.page";

export interface ConversationSelectProps {
  title?: string;
  onFinished(channels: Channel[]): void;
  source?: ConversationSource;
}

export function ConversationSelect({
  title = "转发",
  onFinished,
  source,
}: ConversationSelectProps) {
  const from = useMemo(() => source ?? clientConversationSource(), [source]);
  const [recent, setRecent] = useState<RecentConversation[]>(() => orderRecent(from.recent()));
  const [friends, setFriends] = useState<PickEntry[]>([]);
  const [keyword, setKeyword] = useState("");
  const [chosen, setChosen] = useState<PickEntry[]>([]);
  const strip = useRef<HTMLDivElement>(null);

  useEffect(() => {
    let alive = true;
    void from.friends().then((list) => {
      if (alive) setFriends(list);
    });
    const stop = from.onChannelInfo(() => setRecent(orderRecent(from.recent())));
    return () => {
      alive = false;
      stop();
    };
  }, [from]);

  const toggle = (entry: PickEntry) => {
    setChosen((list) => toggleChoice(list, entry));
    setTimeout(() => {
      const el = strip.current;
      if (el) el.scrollLeft = el.scrollWidth;
    }, 0);
  };

  const shownRecent = filterRecent(recent, keyword);
  const shownFriends = filterFriends(friends, keyword);

  return (
    <div data-testid="conversation-select" className="flex h-[560px] w-[420px] flex-col">
      <div className="px-4 pt-4 pb-2 text-base font-medium text-[var(--vn-text)]">{title}</div>
      <div className="mx-4 flex items-center gap-2 rounded-md border border-[var(--vn-border)] px-2">
        <div ref={strip} className="flex max-w-[60%] shrink-0 gap-1 overflow-x-auto py-1">
          {chosen.map((entry) => (
            <button
              key={`${entry.channel.channelType}-${entry.channel.channelID}`}
              type="button"
              title={entry.displayName}
              onClick={() => toggle(entry)}
              className="shrink-0 rounded-full focus-visible:ring-2 focus-visible:ring-[var(--vn-theme)] focus-visible:outline-none"
            >
              <Avatar url={entry.avatar} name={entry.displayName} size={24} />
            </button>
          ))}
        </div>
        <Search size={14} className="shrink-0 text-[var(--vn-text-secondary)]" />
        <input
          value={keyword}
          onChange={(e) => setKeyword(e.target.value)}
          placeholder="搜索"
          className="h-8 min-w-0 flex-1 bg-transparent text-sm text-[var(--vn-text)] outline-none"
        />
      </div>
      <div className="mt-2 min-h-0 flex-1 overflow-y-auto px-2">
        <SectionTitle>最近聊天</SectionTitle>
        {shownRecent.map((entry) => (
          <Row
            key={`r-${entry.channel.channelType}-${entry.channel.channelID}`}
            entry={entry}
            checked={isChosen(chosen, entry.channel)}
            onClick={() => toggle(entry)}
          />
        ))}
        <SectionTitle>好友</SectionTitle>
        {shownFriends.map((entry) => (
          <Row
            key={`f-${entry.channel.channelID}`}
            entry={entry}
            checked={isChosen(chosen, entry.channel)}
            onClick={() => toggle(entry)}
          />
        ))}
      </div>
      <div className="flex justify-end gap-2 border-t border-[var(--vn-border)] px-4 py-3">
        <button
          type="button"
          onClick={() => {
            setChosen([]);
            setRecent([]);
            setFriends([]);
          }}
          className="h-8 rounded-md px-4 text-sm text-[var(--vn-text)] transition hover:bg-[var(--vn-hover)] focus-visible:ring-2 focus-visible:ring-[var(--vn-theme)] focus-visible:outline-none"
        >
          取消
        </button>
        <button
          type="button"
          data-testid="conversation-select-finish"
          onClick={() => onFinished(chosen.map((c) => c.channel))}
          className="h-8 rounded-md bg-[var(--vn-theme)] px-4 text-sm font-medium text-white transition hover:brightness-110 focus-visible:ring-2 focus-visible:ring-[var(--vn-theme)] focus-visible:ring-offset-1 focus-visible:outline-none"
        >
          {finishTitle(chosen.length)}
        </button>
      </div>
    </div>
  );
}

function SectionTitle({ children }: { children: string }) {
  return <div className="px-2 pt-2 pb-1 text-xs text-[var(--vn-text-secondary)]">{children}</div>;
}

function Row({ entry, checked, onClick }: { entry: PickEntry; checked: boolean; onClick(): void }) {
  return (
    <button
      type="button"
      role="checkbox"
      aria-checked={checked}
      data-testid="conversation-select-row"
      onClick={onClick}
      className="flex h-12 w-full items-center gap-3 rounded-md px-2 text-left transition hover:bg-[var(--vn-hover)] focus-visible:ring-2 focus-visible:ring-[var(--vn-theme)] focus-visible:outline-none"
    >
      <span
        className={`flex h-4 w-4 shrink-0 items-center justify-center rounded-full border ${
          checked
            ? "border-[var(--vn-theme)] bg-[var(--vn-theme)] text-white"
            : "border-[var(--vn-border)]"
        }`}
      >
        {checked && <Check size={12} strokeWidth={3} />}
      </span>
      <Avatar url={entry.avatar} name={entry.displayName} size={32} />
      <span className="truncate text-sm text-[var(--vn-text)]">{entry.displayName}</span>
    </button>
  );
}

export function Avatar({ url, name, size }: { url: string; name: string; size: number }) {
  const [failed, setFailed] = useState(false);
  if (!url || failed) {
    return (
      <span
        style={{ width: size, height: size }}
        className="flex shrink-0 items-center justify-center rounded-full bg-[var(--vn-theme)] text-xs text-white"
      >
        {name.slice(0, 1)}
      </span>
    );
  }
  return (
    <img
      src={url}
      alt=""
      onError={() => setFailed(true)}
      style={{ width: size, height: size }}
      className="shrink-0 rounded-full object-cover"
    />
  );
}
