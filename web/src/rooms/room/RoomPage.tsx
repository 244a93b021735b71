// The room page: the header (back to the lobby, the game, the name, the limits and rewards
// buttons) over the online members, the central panel and the chat. Leaving the page sends
// the leave request, also when the page itself goes away or its window closes.

import { ChevronLeft } from "lucide-react";
import { useCallback, useMemo, useState } from "react";
import type { Room } from "../api/rooms_api";
import { gameMetaOf } from "../game/game_meta";
import { resolvePlays } from "../game/plays";
import { ChatPanel } from "../chat/ChatPanel";
import { GameBubbleFaces } from "../chat/GameBubble";
import { RewardsPanel } from "../chat/RewardsPanel";
import { useChannelConfig, useMemberRewards } from "../chat/chat_hooks";
import { OnlinePanel } from "../online/OnlinePanel";
import { LimitModal } from "./LimitModal";
import { LivePanel } from "./LivePanel";
import { useLeaveOnExit } from "./leave";

export function RoomPage({
  room,
  token,
  serverUrl,
  initialMutedUntil,
  onBack,
}: {
  room: Room;
  token: string | undefined;
  serverUrl: string | undefined;
  initialMutedUntil: string | undefined;
  onBack(): void;
}) {
  useLeaveOnExit(room.id);
  const meta = gameMetaOf(room.lottery_game_id);
  const config = useChannelConfig(room.id);
  const rewards = useMemberRewards(room.id);
  const [limits, setLimits] = useState(false);
  const [rewardsOpen, setRewardsOpen] = useState(false);
  const { refresh } = rewards;
  // the columns render when their own props change, not when the balances load (the chat and
  // the members never, the central panel for its balances)
  const openRewards = useCallback(() => {
    setRewardsOpen(true);
    refresh();
  }, [refresh]);
  // one list per configuration, so the chat's rows and the board keep theirs between renders
  const plays = useMemo(() => resolvePlays(config.config), [config.config]);
  const n = (v: number | undefined) => (v ?? 0).toLocaleString();
  return (
    <div data-testid="room-page" className="flex h-full flex-col bg-[var(--vn-bg-secondary)]">
      <header className="flex items-center gap-3 border-b border-[var(--vn-border)] bg-[var(--vn-bg)] py-2 pr-[132px] pl-4 text-[13px]">
        <button
          type="button"
          onClick={onBack}
          className="flex items-center gap-0.5 rounded px-2 py-1 text-[var(--vn-theme)] hover:bg-[var(--vn-hover)]"
        >
          <ChevronLeft size={14} aria-hidden />
          大厅
        </button>
        <span className="flex items-center gap-1" style={{ color: meta.color }}>
          <span className="h-2 w-2 rounded-full" style={{ background: meta.color }} />
          {meta.label}
        </span>
        <span className="truncate font-medium text-[var(--vn-text)]">{room.name}</span>
        <button
          type="button"
          onClick={() => setLimits(true)}
          className="ml-auto rounded border border-[var(--vn-border)] px-2 py-0.5 text-[var(--vn-text-secondary)]"
        >
          {room.currency || "CNY"} {n(room.min_bet)}–{n(room.max_bet)}
        </button>
        <button
          type="button"
          title="查看本频道积分/返水余额"
          onClick={openRewards}
          className="rounded border border-[var(--vn-border)] px-2 py-0.5 text-[var(--vn-text-secondary)]"
        >
          奖励
        </button>
      </header>
      <div className="flex min-h-0 flex-1">
        <OnlinePanel roomId={room.id} />
        <div className="relative min-w-0 flex-1 overflow-y-auto">
          <LivePanel
            room={room}
            config={config}
            plays={plays}
            points={rewards.points}
            cashbacks={rewards.cashbacks}
            onOpenRewards={openRewards}
            token={token}
            serverUrl={serverUrl}
          />
          {limits && (
            <LimitModal
              room={room}
              plays={plays}
              loading={config.loading}
              error={config.error}
              onClose={() => setLimits(false)}
            />
          )}
        </div>
        <ChatPanel roomId={room.id} plays={plays} initialMutedUntil={initialMutedUntil} />
        <GameBubbleFaces />
      </div>
      {rewardsOpen && <RewardsPanel rewards={rewards} onClose={() => setRewardsOpen(false)} />}
    </div>
  );
}
