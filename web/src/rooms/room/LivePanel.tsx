// The room's central column: the video with the countdown, the road maps, the round's header
// and totals, and the play board with the user's stakes.

import { memo, useState } from "react";
import type { CashbackBalance, PointBalance, Room } from "../api/rooms_api";
import type { ChannelConfigState } from "../chat/chat_hooks";
import { gameMetaOf, issueText } from "../game/game_meta";
import type { Play } from "../game/plays";
import { amountText, type Amount } from "../../lib/amount";
import { roundTotal } from "../game/round_stakes";
import { LiveKitPlayer } from "../live/LiveKitPlayer";
import { RoadMap } from "../roads/RoadMap";
import { BetHistoryModal } from "./BetHistoryModal";
import { CircularCountdown } from "./CircularCountdown";
import {
  useBetAmounts,
  useCurrentIssue,
  useGameCountdown,
  useNow,
  useRoomDiagnostics,
  useWalletBalance,
} from "./room_hooks";

const two = (n: number) => String(n).padStart(2, "0");
const clock = (d: Date) =>
  `${d.getMonth() + 1}月${d.getDate()}日 ${two(d.getHours())}:${two(d.getMinutes())}:${two(d.getSeconds())}`;

const TERMINATED: Record<string, string> = { shuffle: "洗牌中", admin_stop: "已停盘" };

// The clock and the countdown render on their own every second, and the road maps only when the
// issue changes: the panel around them renders when its round's state does.

function Clock() {
  const now = useNow();
  return <span className="text-[var(--vn-text-secondary)]">{clock(now)}</span>;
}

function CountdownDial({ roomId }: { roomId: string }) {
  const countdown = useGameCountdown(roomId);
  if (countdown?.phase === "drawing")
    return <span className="rounded bg-black/50 px-2 py-1 text-[12px] text-white">开奖中</span>;
  if (countdown && "reason" in countdown)
    return (
      <span className="rounded bg-black/50 px-2 py-1 text-[12px] text-white">
        {TERMINATED[countdown.reason] ?? "维护中"}
      </span>
    );
  if (countdown && "remaining" in countdown)
    return (
      <CircularCountdown
        remaining={countdown.remaining}
        total={countdown.total}
        phase={countdown.phase}
        size={56}
      />
    );
  return null;
}

const Roads = memo(RoadMap);

function Board({
  plays,
  amounts,
}: {
  plays: readonly Play[];
  amounts: ReadonlyMap<string, Amount>;
}) {
  const row = (name: "top" | "center" | "bottom") => {
    const cells = plays.filter((p) => p.row === name);
    if (cells.length === 0) return null;
    return (
      <div className={`flex gap-1 ${name === "center" ? "h-16" : "h-8"}`}>
        {cells.map((p) => {
          // the exact amount as it came ("0" when none)
          const value = amounts.get(p.betting_number);
          const amount = value?.toFixed() ?? "0";
          const staked = !!value?.gt(0);
          return (
            <div
              key={p.betting_number}
              data-testid="play-cell"
              data-code={p.betting_number}
              data-amount={amount}
              className="flex flex-1 flex-col items-center justify-center rounded border text-[12px]"
              style={{
                borderColor: p.color,
                background: staked ? p.color : undefined,
                color: staked ? "#fff" : p.color,
              }}
            >
              <span className="font-medium">{p.display_name}</span>
              <span className="text-[11px]">{amount}</span>
            </div>
          );
        })}
      </div>
    );
  };
  return (
    <div className="flex flex-col gap-1">
      {row("top")}
      {row("center")}
      {row("bottom")}
    </div>
  );
}

export const LivePanel = memo(function LivePanel({
  room,
  config,
  plays,
  points,
  cashbacks,
  onOpenRewards,
  token,
  serverUrl,
}: {
  room: Room;
  config: ChannelConfigState;
  plays: readonly Play[];
  points: readonly PointBalance[];
  cashbacks: readonly CashbackBalance[];
  onOpenRewards(): void;
  token: string | undefined;
  serverUrl: string | undefined;
}) {
  const meta = gameMetaOf(room.lottery_game_id);
  const issue = useCurrentIssue(room.id);
  const stakes = useBetAmounts(room.id, plays);
  const balance = useWalletBalance(room.id);
  useRoomDiagnostics(room.id);
  const [history, setHistory] = useState(false);
  const point = points.find((p) => p.lottery_game_id === room.lottery_game_id);
  const cashback = cashbacks.find(
    (c) => c.lottery_game_id === room.lottery_game_id && c.currency_id === room.currency,
  );
  const onBoard = plays.filter((p) => p.row);

  return (
    <div data-testid="live-panel" className="flex flex-col gap-2 p-3 text-[var(--vn-text)]">
      <div className="relative aspect-video overflow-hidden rounded-lg bg-black">
        {token && serverUrl ? (
          <LiveKitPlayer
            key={`${serverUrl} ${token}`}
            token={token}
            serverUrl={serverUrl}
            roomName={room.name}
            coverUrl={room.cover_url}
            color={meta.color}
          />
        ) : (
          <div className="flex h-full flex-col items-center justify-center text-white/80">
            <span>直播画面</span>
            <span className="text-[12px]">未获取到直播 Token</span>
          </div>
        )}
        <div className="absolute top-2 left-2 flex gap-1 text-[11px] text-white">
          <span className="animate-pulse rounded bg-[#E8534A] px-1.5 py-0.5">直播中</span>
          <span className="rounded px-1.5 py-0.5" style={{ background: meta.color }}>
            {meta.label}
          </span>
        </div>
        <div className="absolute top-2 right-2 flex items-center gap-2 text-[11px] text-white">
          <span className="rounded bg-black/50 px-1.5 py-0.5">在线</span>
          <CountdownDial roomId={room.id} />
        </div>
        <div className="absolute bottom-2 left-2 flex items-center gap-1 text-[12px] text-white">
          <span
            className="flex h-5 w-5 items-center justify-center rounded-full"
            style={{ background: meta.color }}
          >
            {[...room.name][0] ?? "?"}
          </span>
          {room.name}
        </div>
      </div>
      <Roads channelId={room.id} issueNumber={issue} />
      <div className="flex items-center gap-3 text-[13px]">
        <span data-testid="current-issue" className="font-medium">
          {issueText(issue, "—")}
        </span>
        <Clock />
        <button
          type="button"
          onClick={() => setHistory(true)}
          className="ml-auto rounded border border-[var(--vn-border)] px-2 py-0.5"
        >
          记录
        </button>
      </div>
      <div className="flex flex-wrap items-center gap-4 text-[13px]">
        <span>
          本局已下 <span data-testid="round-total">¥{amountText(roundTotal(stakes))}</span>
        </span>
        <span data-testid="room-balance">
          余额 {balance === undefined ? "—" : `¥${amountText(balance)}`}
        </span>
        {point && (
          <button type="button" title="点击查看积分明细" onClick={onOpenRewards}>
            积分 {point.available_points ?? 0}
          </button>
        )}
        {cashback && (
          <button type="button" title="点击查看返水明细" onClick={onOpenRewards}>
            返水 {amountText(cashback.pending_amount)}
          </button>
        )}
      </div>
      {config.loading && plays.length === 0 ? (
        <div className="p-3 text-center text-[var(--vn-text-secondary)]">加载玩法配置中…</div>
      ) : config.error ? (
        <div className="p-3 text-center text-[var(--vn-danger)]">
          <div>玩法配置加载失败</div>
          <div>{config.error.message}</div>
        </div>
      ) : plays.length === 0 ? (
        <div className="p-3 text-center text-[var(--vn-text-secondary)]">
          <div>服务端未返回任何启用的玩法</div>
          <div>请联系运维检查 LotteryGame {room.lottery_game_id} 配置</div>
        </div>
      ) : (
        <Board plays={onBoard} amounts={stakes.amounts} />
      )}
      {history && (
        <BetHistoryModal roomId={room.id} plays={plays} onClose={() => setHistory(false)} />
      )}
    </div>
  );
});
