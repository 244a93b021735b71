// The bubbles of the game messages: round announcements, order tables, the result card,
// settlements and order receipts. Texts from the service are shown as text.

import { Trophy } from "lucide-react";
import { amountText, signedAmountText, type Amount } from "../../lib/amount";
import { isRecord } from "../../lib/json";
import { lookupMeta, UnknownActionError } from "../../im/game/game_actions";
import { roundText } from "./round_text";
import { findPlayByCode, type Play } from "../game/plays";
import { BLACKCARD, parseHand } from "../roads/cards";
import { detectBaccaratResults, handCardPoints } from "../roads/results";
import {
  getUserName,
  roomChatCaches,
  toNumber,
  type ChatLookup,
  type ChatMsg,
} from "./chat_message";
import {
  aggregateOrders,
  groupsWithStakes,
  orderTotals,
  settlementRows,
  settlementTotal,
  type SettlementRow,
} from "./orders";
import { settlementEntries } from "./chat_list";

const text = (v: unknown) => (typeof v === "string" ? v : typeof v === "number" ? String(v) : "");

const SUIT_SYMBOL: Record<string, string> = { H: "♥", D: "♦", S: "♠", C: "♣" };

function Cards({ hand }: { hand: string }) {
  return (
    <span className="flex gap-0.5">
      {parseHand(hand).map((c, i) => (
        <span
          key={i}
          className="rounded border border-gray-300 bg-white px-0.5 text-[11px]"
          style={{ color: c.suit === "H" || c.suit === "D" ? "#E8534A" : "#222" }}
        >
          {c.rank}
          {SUIT_SYMBOL[c.suit]}
        </span>
      ))}
    </span>
  );
}

function playName(plays: readonly Play[], code: string) {
  const play = findPlayByCode(plays, code);
  return <span style={{ color: play?.color }}>{play?.display_name || code || "—"}</span>;
}

function OrderTable({
  title,
  data,
  plays,
  lookup,
  emptyText,
}: {
  title: string;
  data: Record<string, unknown>;
  plays: readonly Play[];
  lookup: ChatLookup;
  emptyText?: string;
}) {
  const orders = Array.isArray(data.orders) ? data.orders : [];
  const totals = orderTotals(data);
  const users = aggregateOrders(orders, plays);
  return (
    <div className="flex flex-col gap-1">
      <div className="font-medium">
        {title} {roundText(data.issue_number)}
        {orders.length > 0 && ` 共${totals.count}注 ¥${amountText(totals.amount)}`}
      </div>
      {orders.length === 0 && emptyText && (
        <div className="text-[var(--vn-text-secondary)]">{emptyText}</div>
      )}
      {groupsWithStakes(users).map((group) => (
        <table key={group.join()} className="text-[11px]">
          <thead>
            <tr>
              <th className="px-1 text-left">用户</th>
              {group.map((code) => (
                <th key={code} className="px-1">
                  {playName(plays, code)}
                </th>
              ))}
            </tr>
          </thead>
          <tbody>
            {[...users].map(([uid, codes]) => (
              <tr key={uid}>
                <td className="px-1">{getUserName(uid, lookup)}</td>
                {group.map((code) => (
                  <td key={code} className="px-1 text-center">
                    {amountOr(codes.get(code))}
                  </td>
                ))}
              </tr>
            ))}
          </tbody>
        </table>
      ))}
    </div>
  );
}

/** An amount with two decimals, "—" for none. */
const amountOr = (n: Amount | undefined) => (n ? amountText(n) : "—");

function Settlements({ settlements, lookup }: { settlements: unknown[]; lookup: ChatLookup }) {
  const rows = settlementRows(settlements);
  const hasCashback = rows.some((r) => r.cashback.gt(0));
  const hasPoints = rows.some((r) => r.points.gt(0));
  const color = (n: Amount) => (n.gt(0) ? "#27AE60" : n.lt(0) ? "#E8534A" : undefined);
  const line = (key: string, name: string, r: Omit<SettlementRow, "uid">) => (
    <tr key={key} data-testid="settlement-row">
      <td className="px-1">{name}</td>
      <td className="px-1 text-right">{amountText(r.stake)}</td>
      <td className="px-1 text-right">{amountText(r.payout)}</td>
      <td className="px-1 text-right" style={{ color: color(r.profit) }}>
        {signedAmountText(r.profit)}
      </td>
      {hasCashback && (
        <td className="px-1 text-right">{r.cashback.gt(0) ? `+${amountText(r.cashback)}` : "—"}</td>
      )}
      {hasPoints && (
        <td className="px-1 text-right">{r.points.gt(0) ? `+${r.points.toFixed()}` : "—"}</td>
      )}
    </tr>
  );
  return (
    <table className="mt-1 text-[11px]">
      <thead>
        <tr className="whitespace-nowrap">
          <th className="px-1 text-left">用户</th>
          <th className="px-1">下注</th>
          <th className="px-1">返奖</th>
          <th className="px-1">盈亏</th>
          {hasCashback && <th className="px-1">返水</th>}
          {hasPoints && <th className="px-1">积分</th>}
        </tr>
      </thead>
      <tbody>
        {rows.map((r) => line(r.uid, getUserName(r.uid, lookup), r))}
        {rows.length > 1 && line("total", `总计 ${rows.length} 人`, settlementTotal(rows))}
      </tbody>
    </table>
  );
}

// The trophy on the winner's box: an icon of the app's set. An emoji needs a font of its own,
// which the web view looked up again through the whole font list for every round's card.
function WinnerMark() {
  return (
    <Trophy
      data-testid="winner-mark"
      size={12}
      className="shrink-0 text-[#F2A93B]"
      aria-label="胜"
    />
  );
}

function ResultCard({ data, lookup }: { data: Record<string, unknown>; lookup: ChatLookup }) {
  const raw = data.draw_numbers;
  const list = (Array.isArray(raw) ? raw : raw === undefined ? [] : [raw]).map(text);
  const blackcard = list.includes(BLACKCARD);
  const rest = list.filter((t) => t !== BLACKCARD);
  const baccarat = text(data.lottery_game_id).startsWith("Bacc");
  const [playerText = "", bankerText = ""] = rest;
  const player = parseHand(playerText);
  const banker = parseHand(bankerText);
  const tags = detectBaccaratResults(banker, player);
  const bp = handCardPoints(banker);
  const pp = handCardPoints(player);
  const settlements = Array.isArray(data.settlements) ? data.settlements : [];
  return (
    <div data-testid="result-card" className="flex flex-col gap-1">
      <div className="font-medium">开奖 {roundText(data.issue_number)}</div>
      {blackcard && (
        <div className="text-[var(--vn-text-secondary)]">
          <span className="mr-1 rounded bg-black px-1 text-white">B</span>本靴结束 · 黑卡 ·
          请等待新靴开始
        </div>
      )}
      {baccarat && (player.length > 0 || banker.length > 0) ? (
        <>
          <div className="flex gap-2">
            <div
              className={`flex-1 rounded p-1 ${bp > pp ? "bg-[#E8534A22] ring-1 ring-[#E8534A]" : ""}`}
            >
              <div className="flex items-center gap-0.5">
                {bp > pp && <WinnerMark />}庄 {bp}
              </div>
              <Cards hand={bankerText} />
            </div>
            <div
              className={`flex-1 rounded p-1 ${pp > bp ? "bg-[#4A90D922] ring-1 ring-[#4A90D9]" : ""}`}
            >
              <div className="flex items-center gap-0.5">
                {pp > bp && <WinnerMark />}
                {pp} 闲
              </div>
              <Cards hand={playerText} />
            </div>
          </div>
          <div className="flex flex-wrap gap-1">
            {tags.map((t) => (
              <span
                key={t.code}
                className="rounded px-1 text-[11px] text-white"
                style={{ background: t.color }}
              >
                {t.label}
              </span>
            ))}
          </div>
        </>
      ) : (
        !baccarat && (
          <div className="flex flex-wrap gap-1">
            {rest.map((t, i) => (
              <span key={i} className="rounded bg-[var(--vn-bg-secondary)] px-1">
                {t}
              </span>
            ))}
          </div>
        )
      )}
      {settlements.length > 0 && <Settlements settlements={settlements} lookup={lookup} />}
    </div>
  );
}

const WIN_TEXT: Record<number, string> = { 2: "赢", 1: "输", 3: "平" };

export function GameBubble({
  msg,
  plays,
  lookup,
}: {
  msg: ChatMsg;
  plays: readonly Play[];
  lookup: ChatLookup;
}) {
  const action = msg.gameAction ?? "";
  const data = isRecord(msg.gameData) ? msg.gameData : {};
  if (lookupMeta(action) instanceof UnknownActionError) {
    return (
      <div className="text-[var(--vn-text-secondary)]">
        <div>⚠ 此消息需要更新版本才能查看</div>
        <div className="text-[11px]">请升级客户端到最新版本（{action}）</div>
      </div>
    );
  }
  switch (action) {
    case "issue.opening":
      return (
        <div>
          <span className="font-medium">开始下注</span> {roundText(data.issue_number)}
        </div>
      );
    case "issue.stopping":
      return <OrderTable title="停止下注" data={data} plays={plays} lookup={lookup} />;
    case "issue.checkout":
      return (
        <OrderTable title="核对单" data={data} plays={plays} lookup={lookup} emptyText="暂无下注" />
      );
    case "issue.finished":
      return <ResultCard data={data} lookup={lookup} />;
    case "issue.terminated": {
      const message = text(data.message);
      if (data.reason === "shuffle")
        return (
          <div>
            <div className="font-medium">本靴结束 · 正在洗牌</div>
            <div className="text-[11px]">洗牌完成后将自动开启新一靴</div>
          </div>
        );
      if (data.reason === "admin_stop")
        return (
          <div>
            <div className="font-medium">已停盘</div>
            {message && <div className="text-[11px]">{message}</div>}
          </div>
        );
      return (
        <div>
          <div className="font-medium">维护中</div>
          <div className="text-[11px]">{message || "游戏暂停服务，请玩家稍后下注"}</div>
        </div>
      );
    }
    case "order.placed": {
      const n = data.betting_number;
      const code = text(Array.isArray(n) ? n[0] : n);
      return (
        <div data-testid="bubble-order-placed">
          下注 {playName(plays, code)} {amountText(data.betting_amount)}
        </div>
      );
    }
    case "order.checked": {
      const list = (
        Array.isArray(msg.gameData) ? msg.gameData : Array.isArray(data.orders) ? data.orders : []
      ).filter(isRecord);
      return (
        <div>
          <div className="font-medium">注单审核</div>
          {list.map((o, i) => {
            const codes = Array.isArray(o.betting_number)
              ? o.betting_number.map(text)
              : [text(o.betting_number)].filter(Boolean);
            const names =
              codes.map((c) => findPlayByCode(plays, c)?.display_name || c).join(",") || "—";
            return (
              <div key={i} className="text-[11px]">
                {names} ×{text(o.betting_odds)} {amountText(o.betting_amount)}
              </div>
            );
          })}
        </div>
      );
    }
    case "order.settled": {
      const entries = settlementEntries(msg.gameData);
      if (entries.length === 0) return <div>结算</div>;
      return (
        <div>
          {entries.map((e, i) => {
            const n = e.betting_number;
            const status = toNumber(e.winning_status ?? e.winning_state);
            const amount = amountText(text(e.winning_amount) || text(e.amount_after_tax) || "0");
            return (
              <div key={i}>
                {playName(plays, text(Array.isArray(n) ? n[0] : n))} {WIN_TEXT[status] ?? "—"}{" "}
                {status === 2 ? `+${amount}` : amount}
              </div>
            );
          })}
        </div>
      );
    }
    case "order.rejected": {
      const reason = text(data.reason);
      return <div>下注被拒{reason ? `（${reason}）` : ""}</div>;
    }
    case "order.canceled": {
      const known = roomChatCaches.orders.get(text(data.order_id));
      const n = known?.betting_number;
      return (
        <div>
          注单已取消
          {known && (
            <>
              {" "}
              {playName(plays, text(Array.isArray(n) ? n[0] : n))}{" "}
              {amountText(known.betting_amount)}
            </>
          )}
        </div>
      );
    }
    default:
      return <div>{msg.text}</div>;
  }
}

/**
 * One hidden line in each face the game bubbles use (the titles' medium weight, the tables'
 * heads), kept on the room page while it is open. The bubbles of a round scroll out of the list
 * long before the next round's arrive; with no element left in a face the web view drops its
 * fonts, and the next round's first bubble looked them up again through the whole font list
 * (some 20 ms of the page's main thread each time a round opened, stopped and ended).
 */
export function GameBubbleFaces() {
  return (
    <div aria-hidden className="pointer-events-none invisible absolute h-0 w-0 overflow-hidden">
      <div className="text-[12px]">
        <span className="font-medium">开奖</span>
        <table className="text-[11px]">
          <thead>
            <tr>
              <th>用户</th>
            </tr>
          </thead>
        </table>
      </div>
    </div>
  );
}
