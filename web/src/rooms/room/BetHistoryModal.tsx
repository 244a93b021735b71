// The user's orders in the room, ten a page, by day and result.

import { useEffect, useState } from "react";
import { amountText } from "../../lib/amount";
import { roomsApi, type OrderRecord } from "../api/rooms_api";
import { issueText } from "../game/game_meta";
import {
  drawText,
  historyQuery,
  orderState,
  orderTimeText,
  pageCount,
  playLabel,
  profitSum,
  resultText,
  type ResultFilter,
  type TimeFilter,
} from "../game/history";
import type { PlayConfig } from "../game/plays";
import { Overlay } from "./Overlay";

const COLORS: Record<string, string> = { green: "#27AE60", red: "#E8534A", grey: "#8a8f99" };
const TIMES: [TimeFilter, string][] = [
  ["today", "今日"],
  ["yesterday", "昨日"],
  ["week", "7日"],
  ["all", "全部"],
];
const RESULTS: [ResultFilter, string][] = [
  ["all", "全部"],
  ["won", "赢"],
  ["lost", "输"],
];

export function BetHistoryModal({
  roomId,
  plays,
  onClose,
}: {
  roomId: string;
  plays: readonly PlayConfig[];
  onClose(): void;
}) {
  const [time, setTime] = useState<TimeFilter>("today");
  const [result, setResult] = useState<ResultFilter>("all");
  const [page, setPage] = useState(1);
  const [loaded, setAnswer] = useState<{ key: string; list: OrderRecord[]; total: number }>();
  const key = `${roomId} ${time} ${result} ${page}`;
  useEffect(() => {
    let alive = true;
    roomsApi.fetchOrders(historyQuery(roomId, time, result, page, new Date())).then(
      (r) => alive && setAnswer({ key, list: r.list ?? [], total: r.total ?? 0 }),
      (error: unknown) => {
        console.warn("[BetHistoryModal]", error);
        if (alive) setAnswer({ key, list: [], total: 0 });
      },
    );
    return () => {
      alive = false;
    };
  }, [key, roomId, time, result, page]);
  const answer = loaded?.key === key ? loaded : undefined;
  const orders = answer?.list ?? [];
  const sum = profitSum(orders);
  const pages = pageCount(answer?.total ?? 0);
  const chip = (active: boolean, label: string, onClick: () => void) => (
    <button
      key={label}
      type="button"
      onClick={onClick}
      className={`rounded px-2 py-0.5 text-[12px] ${active ? "bg-[var(--vn-theme)] text-white" : "text-[var(--vn-text-secondary)]"}`}
    >
      {label}
    </button>
  );
  return (
    <Overlay
      testId="bet-history"
      onClose={onClose}
      title={
        <span>
          投注记录{" "}
          <span data-testid="history-profit" style={{ color: COLORS[sum.color] }}>
            {sum.text}
          </span>
        </span>
      }
      footer={
        <div className="flex items-center gap-2">
          <span>共{answer?.total ?? 0}条</span>
          <button
            type="button"
            disabled={page <= 1}
            onClick={() => setPage(page - 1)}
            className="ml-auto px-2 disabled:opacity-40"
          >
            上一页
          </button>
          <span>
            {page} / {pages}
          </span>
          <button
            type="button"
            disabled={page >= pages}
            onClick={() => setPage(page + 1)}
            className="px-2 disabled:opacity-40"
          >
            下一页
          </button>
        </div>
      }
    >
      <div className="flex items-center gap-1 px-2 pb-2">
        {TIMES.map(([t, label]) => chip(time === t, label, () => (setTime(t), setPage(1))))}
        <span className="mx-2 h-3 w-px bg-[var(--vn-border)]" />
        {RESULTS.map(([r, label]) => chip(result === r, label, () => (setResult(r), setPage(1))))}
        <span className="ml-auto text-[12px] text-[var(--vn-text-secondary)]">
          {answer?.total ?? 0} 条
        </span>
      </div>
      {!answer ? (
        <div className="p-4 text-center text-[var(--vn-text-secondary)]">加载中...</div>
      ) : orders.length === 0 ? (
        <div className="p-4 text-center text-[var(--vn-text-secondary)]">暂无记录</div>
      ) : (
        orders.map((o, i) => {
          const state = orderState(o);
          return (
            <div
              key={o.order_id ?? i}
              data-testid="history-order"
              className="border-t border-[var(--vn-border)] px-2 py-2 text-[12px]"
            >
              <div className="flex">
                <span className="font-medium">
                  {issueText(o.issue_number, o.issue_number ?? "")}
                </span>
                <span className="ml-2 text-[var(--vn-text-secondary)]">{orderTimeText(o)}</span>
                <span className="ml-auto font-medium" style={{ color: COLORS[state.color] }}>
                  {state.text}
                </span>
              </div>
              <div className="mt-1 flex gap-3 text-[var(--vn-text-secondary)]">
                <span>
                  投注 {playLabel(o, plays)} {amountText(o.betting_amount)}
                </span>
                <span>开奖 {drawText(o)}</span>
                <span>结果 {resultText(o)}</span>
              </div>
            </div>
          );
        })
      )}
    </Overlay>
  );
}
