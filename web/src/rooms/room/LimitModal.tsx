// The limits of the room's plays in the room's currency.

import type { Room } from "../api/rooms_api";
import { limitOptionOf, type Play } from "../game/plays";
import { Overlay } from "./Overlay";

export function LimitModal({
  room,
  plays,
  loading,
  error,
  onClose,
}: {
  room: Room;
  plays: readonly Play[];
  loading: boolean;
  error: Error | undefined;
  onClose(): void;
}) {
  const currency = room.currency || "CNY";
  const rows = plays.flatMap((play) => {
    const option = limitOptionOf(play, currency);
    return option ? [{ play, option }] : [];
  });
  let body;
  if (loading) body = <div className="p-4 text-center">加载限额中…</div>;
  else if (error)
    body = (
      <div className="p-4 text-center text-[var(--vn-danger)]">
        <div>限额配置加载失败：{error.message}</div>
        <div className="text-[var(--vn-text-secondary)]">
          请联系运维检查 lottery-engine 频道配置
        </div>
      </div>
    );
  else if (rows.length === 0)
    body = (
      <div className="p-4 text-center">
        <div>服务端未返回 {currency} 的限额配置</div>
        <div className="text-[var(--vn-text-secondary)]">
          请联系运维补 LotteryGameLimitOption（频道 {room.id}）
        </div>
      </div>
    );
  else
    body = (
      <table className="w-full text-[13px]">
        <thead className="text-[var(--vn-text-secondary)]">
          <tr>
            <th className="p-1 text-left">ID</th>
            <th className="p-1 text-left">玩法</th>
            <th className="p-1 text-right">最小</th>
            <th className="p-1 text-right">最大</th>
          </tr>
        </thead>
        <tbody>
          {rows.map(({ play, option }, i) => (
            <tr key={play.betting_number} className="border-t border-[var(--vn-border)]">
              <td className="p-1">{i + 1}</td>
              <td className="p-1">{play.display_name || play.command || play.id}</td>
              <td className="p-1 text-right">{option.unit_price_amount}</td>
              <td className="p-1 text-right">{option.per_wager_max_limit}</td>
            </tr>
          ))}
        </tbody>
      </table>
    );
  return (
    <Overlay
      title={`${room.name} 限额说明`}
      onClose={onClose}
      testId="limit-modal"
      footer={`货币：${currency}`}
    >
      {body}
    </Overlay>
  );
}
