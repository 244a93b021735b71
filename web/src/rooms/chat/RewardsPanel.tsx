// The member's point and cash-back balances of the room's channel.

import { useEffect, useRef } from "react";
import { amountText } from "../../lib/amount";
import type { MemberRewards } from "./chat_hooks";
import { CloseButton } from "../room/Overlay";

export function RewardsPanel({ rewards, onClose }: { rewards: MemberRewards; onClose(): void }) {
  const box = useRef<HTMLDivElement>(null);
  useEffect(() => {
    const outside = (e: MouseEvent) => {
      if (box.current && !box.current.contains(e.target as Node)) onClose();
    };
    document.addEventListener("mousedown", outside);
    return () => document.removeEventListener("mousedown", outside);
  }, [onClose]);
  const { points, cashbacks, pointsError, cashbackError, loading } = rewards;
  const bothFailed = pointsError && cashbackError;
  const nothing = !pointsError && !cashbackError && points.length === 0 && cashbacks.length === 0;
  return (
    <div
      ref={box}
      data-testid="rewards-panel"
      className="absolute top-12 right-4 z-20 w-80 rounded-lg border border-[var(--vn-border)] bg-[var(--vn-bg)] p-3 text-[13px] text-[var(--vn-text)] shadow-lg"
    >
      <div className="mb-2 flex items-center">
        <span className="font-medium">奖励余额</span>
        <button
          type="button"
          title="刷新"
          onClick={rewards.refresh}
          className="ml-auto px-1 text-[var(--vn-text-secondary)]"
        >
          ⟳
        </button>
        <CloseButton onClose={onClose} />
      </div>
      {bothFailed ? (
        <div className="text-[var(--vn-danger)]">
          <div>奖励余额加载失败</div>
          <div>积分：{pointsError.message}</div>
          <div>返水：{cashbackError.message}</div>
          <div className="text-[var(--vn-text-secondary)]">请联系运维检查 gaming RPC 网关</div>
        </div>
      ) : loading && points.length === 0 && cashbacks.length === 0 ? (
        <div className="text-[var(--vn-text-secondary)]">加载中…</div>
      ) : nothing ? (
        <div className="text-[var(--vn-text-secondary)]">当前频道未启用积分或返水</div>
      ) : (
        <>
          <div className="mt-1 font-medium">积分</div>
          {pointsError && (
            <div className="text-[var(--vn-danger)]">积分余额加载失败：{pointsError.message}</div>
          )}
          {points.map((p, i) => (
            <div key={`p${i}`} className="flex gap-2">
              <span className="flex-1 truncate">{p.lottery_game_name || p.lottery_game_id}</span>
              <span>
                {p.available_points ?? 0} / {p.total_points ?? 0}
              </span>
              {(p.carry_betting ?? 0) > 0 && <span>进位 {p.carry_betting}</span>}
            </div>
          ))}
          <div className="mt-2 font-medium">返水</div>
          {cashbackError && (
            <div className="text-[var(--vn-danger)]">返水余额加载失败：{cashbackError.message}</div>
          )}
          {cashbacks.map((c, i) => (
            <div key={`c${i}`} className="flex flex-col">
              <div className="flex gap-2">
                <span className="flex-1 truncate">{c.lottery_game_name || c.lottery_game_id}</span>
                <span>
                  {amountText(c.pending_amount)} {c.currency_id}
                </span>
              </div>
              <div className="text-[11px] text-[var(--vn-text-secondary)]">
                历史累计 {amountText(c.total_amount)} · 有效流水 {amountText(c.pending_turnover)}
              </div>
            </div>
          ))}
        </>
      )}
      <div className="mt-2 text-[11px] text-[var(--vn-text-secondary)]">
        可领部分会在结算后自动累计
      </div>
    </div>
  );
}
