// The overview tab: one card per wallet with the available balance, the frozen amount and the
// totals of top-ups and withdrawals.

import { RefreshCw } from "lucide-react";
import { IconButton } from "../ui/Button";
import { money } from "./money";
import type { Wallet } from "./wallet_api";
import { Empty, Loading } from "./wallet_kit";

function CurrencyBadge({ wallet }: { wallet: Wallet }) {
  const { icon, symbol } = wallet.currency;
  return icon ? (
    <img src={icon} alt="" className="h-9 w-9 rounded-full bg-white/20 object-cover" />
  ) : (
    <span className="flex h-9 w-9 items-center justify-center rounded-full bg-white/20 text-[16px] font-semibold">
      {symbol}
    </span>
  );
}

export function WalletOverview({
  wallets,
  loading,
  onRefresh,
}: {
  wallets: Wallet[];
  loading: boolean;
  onRefresh(): void;
}) {
  if (loading) {
    return <Loading />;
  }
  if (wallets.length === 0) return <Empty text="暂无钱包" />;
  return (
    <div className="flex flex-col gap-4">
      {wallets.map((w) => (
        <section key={w.id} data-testid="wallet-card" className="flex flex-col gap-2">
          <div className="rounded-xl bg-gradient-to-br from-[#3b6fd8] to-[#6a4fd0] p-4 text-white shadow-sm">
            <div className="flex items-center gap-3">
              <CurrencyBadge wallet={w} />
              <div className="min-w-0 flex-1">
                <div className="truncate text-[15px] font-medium">{w.currency.name}</div>
                <div className="text-[12px] opacity-80">{w.currency.shortName}</div>
              </div>
              <IconButton
                title="刷新"
                onClick={onRefresh}
                className="text-white/80 hover:bg-white/15 hover:text-white"
              >
                <RefreshCw size={16} />
              </IconButton>
            </div>
            <div className="mt-4 text-[12px] opacity-80">可用余额</div>
            <div className="mt-1 flex items-end justify-between gap-2">
              <span data-testid="wallet-balance" className="text-[26px] leading-8 font-semibold">
                {w.currency.symbol}
                {money(w.balance)}
              </span>
              {w.frozenBalance > 0 && (
                <span className="rounded-full bg-white/20 px-2 py-0.5 text-[12px]">
                  冻结 {w.currency.symbol}
                  {money(w.frozenBalance)}
                </span>
              )}
            </div>
          </div>
          <div className="grid grid-cols-2 gap-2 text-[12px] text-[var(--vn-text-secondary)]">
            <div className="rounded-lg bg-[var(--vn-bg-secondary)] px-3 py-2">
              累计充值
              <div className="mt-0.5 text-[14px] text-[var(--vn-text)]">
                {w.currency.symbol}
                {money(w.totalRecharge, true)}
              </div>
            </div>
            <div className="rounded-lg bg-[var(--vn-bg-secondary)] px-3 py-2">
              累计提现
              <div className="mt-0.5 text-[14px] text-[var(--vn-text)]">
                {w.currency.symbol}
                {money(w.totalWithdraw, true)}
              </div>
            </div>
          </div>
        </section>
      ))}
    </div>
  );
}
