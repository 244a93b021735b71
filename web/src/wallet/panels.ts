// What the top-up, withdrawal and transfer panels show and send: the channels they offer, the
// bounds and fee lines, when the button is enabled, and the request a valid form makes.

import { amountHint, feeOf, money, parseDecimal, percent, positiveAmount } from "./money";
import type {
  PaymentChannel,
  RechargeBody,
  TransferBody,
  Wallet,
  WithdrawBody,
} from "./wallet_api";

export type ChannelUse = "Recharge" | "Withdraw";

export function channelsFor(all: readonly PaymentChannel[], use: ChannelUse): PaymentChannel[] {
  return all.filter((c) => c.isEnabled && (c.tradeMode === "All" || c.tradeMode === use));
}

/** "¥10 ~ ¥5000" under a channel's name. */
export function channelBounds(c: PaymentChannel): string {
  const s = c.currency.symbol;
  return `${s}${c.minTradeAmount} ~ ${s}${c.maxTradeAmount}`;
}

/** The amount field's placeholder: "10 ~ 5000". */
export function amountPlaceholder(c: PaymentChannel): string {
  return `${c.minTradeAmount} ~ ${c.maxTradeAmount}`;
}

/** "手续费 1.00%" under a top-up amount. */
export function rechargeFeeText(rate: number): string | undefined {
  return rate > 0 ? `手续费 ${percent(rate)}` : undefined;
}

/** "手续费 ¥0.50 (1.00%)" for a withdrawal, "手续费 0.50 (1.00%)" for a transfer. */
export function feeText(amountText: string, rate: number, symbol = ""): string | undefined {
  const amount = parseDecimal(amountText);
  if (!(rate > 0) || !amount || amountHint(amountText)) return undefined;
  return `手续费 ${symbol}${money(feeOf(amount, rate))} (${percent(rate)})`;
}

/** The wallet of a currency, for "可用余额". */
export function walletOf(wallets: readonly Wallet[], currencyId: string): Wallet | undefined {
  return wallets.find((w) => w.currency.id === currencyId);
}

export function rechargeRequest(channelId: string, amountText: string): RechargeBody | undefined {
  const amount = positiveAmount(amountText);
  if (!channelId || !amount) return undefined;
  return { tradeProviderCurrencyId: channelId, amount: amount.json };
}

export interface WithdrawForm {
  channelId: string;
  amount: string;
  address: string;
  password: string;
}

export const withdrawEnabled = (f: WithdrawForm, sending: boolean) =>
  !sending && f.amount !== "" && f.password !== "";

export function withdrawRequest(f: WithdrawForm): WithdrawBody | undefined {
  const amount = positiveAmount(f.amount);
  if (!f.channelId || !amount || !f.password) return undefined;
  const body: WithdrawBody = {
    tradeProviderCurrencyId: f.channelId,
    amount: amount.json,
    password: f.password,
  };
  if (f.address.trim()) body.toAddress = f.address.trim();
  return body;
}

export interface TransferForm {
  currencyId: string;
  toUserId: string;
  amount: string;
  remark: string;
  password: string;
}

export const transferEnabled = (f: TransferForm, sending: boolean) =>
  !sending && f.toUserId.trim() !== "" && f.amount !== "" && f.password !== "";

export function transferRequest(f: TransferForm): TransferBody | undefined {
  const amount = positiveAmount(f.amount);
  if (!f.currencyId || !f.toUserId.trim() || !amount || !f.password) return undefined;
  const body: TransferBody = {
    toUserId: f.toUserId.trim(),
    currencyId: f.currencyId,
    amount: amount.json,
    password: f.password,
  };
  if (f.remark.trim()) body.description = f.remark.trim();
  return body;
}
