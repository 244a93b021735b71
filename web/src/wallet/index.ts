// The wallet as other features see it: the payment calls (the rooms show a balance) and the
// wallet dialog's host.

export { walletApi, walletCalls } from "./wallet_api";
export type { Currency, Wallet, WalletApi } from "./wallet_api";
export { WalletError } from "./wallet_fetch";
