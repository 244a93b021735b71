// The wallet dialog: each time it opens it asks whether the user has a payment password; with
// one it loads the wallets and shows the five tabs, without one it says where to set it.

import { Dialog } from "@base-ui/react/dialog";
import { ShieldAlert, WifiOff, X } from "lucide-react";
import { useCallback, useEffect, useState } from "react";
import { checkPaymentPassword, type GateState } from "./password_gate";
import { RechargePanel } from "./RechargePanel";
import { TransactionList } from "./TransactionList";
import { TransferPanel } from "./TransferPanel";
import type { Currency, Wallet } from "./wallet_api";
import { Centered, Loading, plainButton, WalletAlert } from "./wallet_kit";
import { WalletAlertContext, useWalletServices } from "./wallet_services";
import { WalletOverview } from "./WalletOverview";
import { WithdrawPanel } from "./WithdrawPanel";

const TABS = ["总览", "明细", "充值", "提现", "转账"] as const;
type Tab = (typeof TABS)[number];

/** Wallets and currencies, loaded when the tabs appear and again on refresh. */
function useWallets() {
  const { api } = useWalletServices();
  const [wallets, setWallets] = useState<Wallet[]>([]);
  const [, setCurrencies] = useState<Currency[]>([]);
  const [loading, setLoading] = useState(true);
  const fetchAll = useCallback(
    () =>
      Promise.all([api.getWallets(), api.getCurrencies()])
        .then(([w, c]) => {
          setWallets(Array.isArray(w) ? w : []);
          setCurrencies(Array.isArray(c) ? c : []);
        })
        .catch((error: unknown) => console.warn("[WalletAPI] 加载钱包失败", error))
        .finally(() => setLoading(false)),
    [api],
  );
  useEffect(() => {
    void fetchAll();
  }, [fetchAll]);
  const reload = () => {
    setLoading(true);
    void fetchAll();
  };
  return { wallets, loading, reload };
}

function Tabs() {
  const { wallets, loading, reload } = useWallets();
  const [tab, setTab] = useState<Tab>("总览");
  return (
    <div className="flex min-h-0 flex-1 flex-col">
      <div role="tablist" className="flex gap-1 border-b border-[var(--vn-border)] px-5">
        {TABS.map((t) => (
          <button
            key={t}
            type="button"
            role="tab"
            aria-selected={t === tab}
            data-testid={`wallet-tab-${t}`}
            onClick={() => setTab(t)}
            className={`-mb-px h-10 border-b-2 px-3 text-[14px] outline-none transition focus-visible:ring-2 focus-visible:ring-[var(--vn-theme)] ${
              t === tab
                ? "border-[var(--vn-theme)] font-medium text-[var(--vn-text)]"
                : "border-transparent text-[var(--vn-text-secondary)] hover:text-[var(--vn-text)]"
            }`}
          >
            {t}
          </button>
        ))}
      </div>
      <div
        role="tabpanel"
        data-testid="wallet-panel"
        className="min-h-0 flex-1 overflow-y-auto p-5"
      >
        {tab === "总览" && (
          <WalletOverview wallets={wallets} loading={loading} onRefresh={reload} />
        )}
        {tab === "明细" && <TransactionList wallets={wallets} />}
        {tab === "充值" && <RechargePanel />}
        {tab === "提现" && <WithdrawPanel wallets={wallets} />}
        {tab === "转账" && <TransferPanel wallets={wallets} />}
      </div>
    </div>
  );
}

function NoPassword({ onClose }: { onClose(): void }) {
  return (
    <Centered>
      <ShieldAlert size={44} className="text-[#e6a23c]" />
      <div className="mt-2 text-[16px] font-medium text-[var(--vn-text)]">未设置支付密码</div>
      <div>为保障资产安全，请先在手机 APP 中设置支付密码</div>
      <div className="rounded-md bg-[var(--vn-bg-secondary)] px-3 py-1.5 text-[12px]">
        打开手机 APP → 我的 → 钱包设置
      </div>
      <button type="button" className={`mt-3 ${plainButton}`} onClick={onClose}>
        我知道了
      </button>
    </Centered>
  );
}

function Failed({ onRetry }: { onRetry(): void }) {
  return (
    <Centered>
      <WifiOff size={40} className="text-[var(--vn-danger)]" />
      <div className="mt-2 text-[16px] font-medium text-[var(--vn-text)]">加载失败</div>
      <div>无法获取钱包信息，请检查网络或稍后重试</div>
      <button type="button" className={`mt-3 ${plainButton}`} onClick={onRetry}>
        重试
      </button>
    </Centered>
  );
}

/** The password check, run each time the dialog opens (the popup is mounted per opening). */
function Gate({ onClose }: { onClose(): void }) {
  const { api } = useWalletServices();
  const [gate, setGate] = useState<GateState>("checking");
  const check = useCallback(
    () => checkPaymentPassword(() => api.hasPaymentPassword()).then(setGate),
    [api],
  );
  useEffect(() => {
    void check();
  }, [check]);
  const retry = () => {
    setGate("checking");
    void check();
  };
  return (
    <div data-testid="wallet-gate" data-gate={gate} className="flex min-h-0 flex-1 flex-col">
      {gate === "checking" && <Loading />}
      {gate === "no-password" && <NoPassword onClose={onClose} />}
      {gate === "failed" && <Failed onRetry={retry} />}
      {gate === "ready" && <Tabs />}
    </div>
  );
}

export function WalletModal({
  open,
  onOpenChange,
}: {
  open: boolean;
  onOpenChange(open: boolean): void;
}) {
  const [alertText, setAlertText] = useState<string | undefined>(undefined);

  return (
    <Dialog.Root open={open} onOpenChange={onOpenChange}>
      <Dialog.Portal>
        <Dialog.Backdrop className="fixed inset-0 z-40 bg-[var(--vn-scrim)]" />
        <Dialog.Popup
          data-testid="wallet-modal"
          className="fixed top-1/2 left-1/2 z-50 flex h-[640px] max-h-[90vh] w-[520px] max-w-[94vw] -translate-x-1/2 -translate-y-1/2 flex-col overflow-hidden rounded-xl bg-[var(--vn-bg)] text-[var(--vn-text)] shadow-2xl outline-none"
        >
          <div className="flex h-12 shrink-0 items-center justify-between px-5">
            <Dialog.Title className="text-[16px] font-semibold">钱包</Dialog.Title>
            <Dialog.Close
              aria-label="关闭"
              className="inline-flex h-7 w-7 items-center justify-center rounded-full text-[var(--vn-text-secondary)] outline-none hover:bg-[var(--vn-hover)] focus-visible:ring-2 focus-visible:ring-[var(--vn-theme)]"
            >
              <X size={16} />
            </Dialog.Close>
          </div>
          <WalletAlertContext.Provider value={setAlertText}>
            <Gate onClose={() => onOpenChange(false)} />
          </WalletAlertContext.Provider>
          <WalletAlert text={alertText} onClose={() => setAlertText(undefined)} />
        </Dialog.Popup>
      </Dialog.Portal>
    </Dialog.Root>
  );
}
