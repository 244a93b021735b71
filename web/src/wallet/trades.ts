// The transaction list: pages of 20, the pager, and how each trade reads (sign, icon, colour,
// time and amount).

import { amountOf } from "../lib/amount";
import { isRecord } from "../lib/json";
import { money } from "./money";
import type { Trade, TradePage, Wallet } from "./wallet_api";

export const TRADE_PAGE_SIZE = 20;

export function tradeQuery(page: number): { Skip: number; Limit: number } {
  return { Skip: page * TRADE_PAGE_SIZE, Limit: TRADE_PAGE_SIZE };
}

/** A trade page as the service gives it; a bare list is taken as the items. */
export function readTradePage(answer: unknown): TradePage {
  if (Array.isArray(answer)) return { items: answer as Trade[], totalCount: answer.length };
  if (isRecord(answer)) {
    const items = Array.isArray(answer.items) ? (answer.items as Trade[]) : [];
    const total = typeof answer.totalCount === "number" ? answer.totalCount : items.length;
    return { items, totalCount: total };
  }
  return { items: [], totalCount: 0 };
}

export interface Pager {
  /** Shown only when there is more than one page. */
  visible: boolean;
  label: string;
  canPrevious: boolean;
  canNext: boolean;
}

export function pagerOf(page: number, totalCount: number): Pager {
  const pages = Math.ceil(totalCount / TRADE_PAGE_SIZE);
  return {
    visible: totalCount > TRADE_PAGE_SIZE,
    label: `${page + 1} / ${pages}`,
    canPrevious: page > 0,
    canNext: (page + 1) * TRADE_PAGE_SIZE < totalCount,
  };
}

export type FlowTone = "green" | "red" | "amber" | "blue" | "neutral";

export interface FlowLook {
  sign: "+" | "-" | "";
  incoming: boolean;
  tone: FlowTone;
}

const FLOWS: Record<string, FlowLook> = {
  In: { sign: "+", incoming: true, tone: "green" },
  Out: { sign: "-", incoming: false, tone: "red" },
  Freeze: { sign: "-", incoming: false, tone: "amber" },
  Unfreeze: { sign: "+", incoming: true, tone: "blue" },
};

const OTHER_FLOW: FlowLook = { sign: "", incoming: false, tone: "neutral" };

export function flowLook(flowType: string): FlowLook {
  return Object.hasOwn(FLOWS, flowType) ? (FLOWS[flowType] as FlowLook) : OTHER_FLOW;
}

export function tradeAmountText(trade: Trade, wallets: readonly Wallet[]): string {
  const symbol = wallets.find((w) => w.currency.id === trade.currencyId)?.currency.symbol ?? "";
  return `${flowLook(trade.flowType).sign}${symbol}${money(amountOf(trade.amount)?.abs())}`;
}

const timeFormat = new Intl.DateTimeFormat("zh-CN", {
  month: "2-digit",
  day: "2-digit",
  hour: "2-digit",
  minute: "2-digit",
});

export function tradeTimeText(creationTime: string): string {
  const date = new Date(creationTime);
  return Number.isNaN(date.getTime()) ? "" : timeFormat.format(date);
}
