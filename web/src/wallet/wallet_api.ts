// The payment API's calls, as the wallet, the red envelopes and the rooms' balance use them.

import { apiPath } from "../api";
import { walletFetch, type WalletFetchOptions } from "./wallet_fetch";

export interface Currency {
  id: string;
  name: string;
  shortName: string;
  symbol: string;
  icon?: string;
}

export interface Wallet {
  id: string;
  currency: Currency;
  balance: number;
  frozenBalance: number;
  totalRecharge: number;
  totalWithdraw: number;
}

export interface Trade {
  id: string;
  flowType: string;
  tradeTypeName: string;
  creationTime: string;
  /** A signed number, or the same as decimal text. */
  amount: number | string;
  currencyId: string;
}

export interface TradePage {
  items: Trade[];
  totalCount: number;
}

export interface PaymentChannel {
  id: string;
  isEnabled: boolean;
  tradeMode: string;
  tradeProvider: { name: string };
  currency: { id: string; symbol: string };
  minTradeAmount: number;
  maxTradeAmount: number;
  feeRate: number;
}

export interface RedEnvelopeClaim {
  id: string;
  receiverId: string;
  amount: number;
}

export interface RedEnvelope {
  id?: string;
  senderId: string;
  description?: string;
  redEnvelopeState?: string;
  totalCount: number;
  remainingCount: number;
  totalAmount: number;
  redEnvelopeClaims?: RedEnvelopeClaim[];
}

export interface TransferBody {
  toUserId: string;
  currencyId: string;
  amount: number;
  description?: string;
  password: string;
}

export interface RechargeBody {
  tradeProviderCurrencyId: string;
  amount: number;
}

export interface WithdrawBody {
  tradeProviderCurrencyId: string;
  amount: number;
  toAddress?: string;
  password: string;
}

export interface SendRedEnvelopeBody {
  currencyId: string;
  totalAmount: number;
  totalCount: number;
  redEnvelopeType: "Normal" | "Random";
  redEnvelopeTarget: "Group" | "User";
  targetId: string;
  description?: string;
  paymentPassword: string;
}

export type WalletCall = <T>(path: string, options?: WalletFetchOptions) => Promise<T>;

/** The calls over one fetch (tests give their own). */
export function walletCalls(call: WalletCall = walletFetch) {
  return {
    getWallets: () => call<Wallet[]>("/payment/wallet/all"),
    getCurrencies: () => call<Currency[]>("/payment/currency/all"),
    getTrades: (query: { Skip: number; Limit: number }) =>
      call<TradePage | Trade[]>("/payment/trade/search", { params: query }),
    transfer: (body: TransferBody) =>
      call<unknown>("/payment/wallet/transfer", { method: "PUT", body }),
    recharge: (body: RechargeBody) =>
      call<unknown>("/payment/wallet/recharge", { method: "PUT", body }),
    withdraw: (body: WithdrawBody) =>
      call<unknown>("/payment/wallet/withdraw", { method: "PUT", body }),
    getTradeProviderCurrencies: () =>
      call<PaymentChannel[]>("/payment/trade-provider-currency/all"),
    hasPaymentPassword: () => call<boolean>("/payment/setting/has-payment-password"),
    getTransferFeeRate: () => call<number>("/payment/setting/transfer-handling-fee-rate"),
    getRedEnvelope: (id: string) => call<RedEnvelope>(apiPath`/payment/red-envelope/${id}`),
    sendRedEnvelope: (body: SendRedEnvelopeBody) =>
      call<RedEnvelope>("/payment/red-envelope/send", { method: "POST", body }),
    claimRedEnvelope: (id: string) =>
      call<RedEnvelopeClaim>("/payment/red-envelope-claim/claiming", {
        method: "PUT",
        body: { id },
      }),
  };
}

export type WalletApi = ReturnType<typeof walletCalls>;

export const walletApi: WalletApi = walletCalls();
