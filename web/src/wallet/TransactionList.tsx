// The transactions tab: one page of 20 trades at a time, newest first, with the pager.

import { ArrowDownLeft, ArrowUpRight, ChevronLeft, ChevronRight } from "lucide-react";
import { useEffect, useState } from "react";
import { IconButton } from "../ui/Button";
import {
  flowLook,
  pagerOf,
  readTradePage,
  tradeAmountText,
  tradeQuery,
  tradeTimeText,
  type FlowTone,
} from "./trades";
import type { TradePage, Wallet } from "./wallet_api";
import { failureText } from "./wallet_fetch";
import { Centered, Empty, Loading, plainButton } from "./wallet_kit";
import { useWalletServices } from "./wallet_services";

const TONES: Record<FlowTone, string> = {
  green: "text-[#1f9d55] bg-[#1f9d55]/10",
  red: "text-[#d64545] bg-[#d64545]/10",
  amber: "text-[#c27c0e] bg-[#c27c0e]/10",
  blue: "text-[#2f6fd6] bg-[#2f6fd6]/10",
  neutral: "text-[var(--vn-text-secondary)] bg-[var(--vn-bg-secondary)]",
};

/** A page that did not load: what went wrong, and the request it answered. */
interface LoadFailure {
  request: string;
  text: string;
}

export function TransactionList({ wallets }: { wallets: Wallet[] }) {
  const { api } = useWalletServices();
  const [page, setPage] = useState(0);
  const [attempt, setAttempt] = useState(0);
  const [shown, setShown] = useState<TradePage | undefined>(undefined);
  const [failure, setFailure] = useState<LoadFailure | undefined>(undefined);
  const request = `${page}/${attempt}`;
  useEffect(() => {
    let live = true;
    api.getTrades(tradeQuery(page)).then(
      (answer) => {
        if (!live) return;
        setShown(readTradePage(answer));
        setFailure(undefined);
      },
      (error: unknown) => {
        console.warn("[WalletAPI] 加载交易记录失败", error);
        if (live) setFailure({ request, text: failureText(error, "加载失败") });
      },
    );
    return () => {
      live = false;
    };
  }, [api, page, request]);

  const failed = failure?.request === request ? failure : undefined;
  const retry = () => setAttempt((n) => n + 1);
  // a failed first page says so in place of the spinner; a later one under the page shown, with
  // the pager, so the user can go back as well as ask again
  if (failed && !shown) {
    return (
      <Centered>
        <PageFailure text={failed.text} onRetry={retry} />
      </Centered>
    );
  }
  if (!shown) {
    return <Loading />;
  }
  if (shown.items.length === 0 && page === 0 && !failed) return <Empty text="暂无交易记录" />;
  const pager = pagerOf(page, shown.totalCount);
  return (
    <div className="flex flex-col">
      <ul data-testid="trade-list" className="flex flex-col">
        {shown.items.map((t) => {
          const look = flowLook(t.flowType);
          const Icon = look.incoming ? ArrowDownLeft : ArrowUpRight;
          return (
            <li
              key={t.id}
              data-testid="trade-row"
              className="flex items-center gap-3 border-b border-[var(--vn-border)] py-2.5 last:border-b-0"
            >
              <span
                className={`flex h-8 w-8 shrink-0 items-center justify-center rounded-full ${TONES[look.tone]}`}
              >
                <Icon size={16} />
              </span>
              <div className="min-w-0 flex-1">
                <div className="truncate text-[14px] text-[var(--vn-text)]">{t.tradeTypeName}</div>
                <div className="text-[12px] text-[var(--vn-text-secondary)]">
                  {tradeTimeText(t.creationTime)}
                </div>
              </div>
              <span
                className={`text-[14px] font-medium tabular-nums ${TONES[look.tone].split(" ")[0]}`}
              >
                {tradeAmountText(t, wallets)}
              </span>
            </li>
          );
        })}
      </ul>
      {failed && (
        <div className="mt-3 flex flex-col items-center gap-2 text-[13px]">
          <PageFailure text={failed.text} onRetry={retry} />
        </div>
      )}
      {pager.visible && (
        <div className="mt-3 flex items-center justify-center gap-3 text-[13px] text-[var(--vn-text-secondary)]">
          <IconButton
            title="上一页"
            disabled={!pager.canPrevious}
            onClick={() => setPage((p) => p - 1)}
            className="disabled:opacity-40"
          >
            <ChevronLeft size={16} />
          </IconButton>
          <span data-testid="trade-pager" className="tabular-nums">
            {pager.label}
          </span>
          <IconButton
            title="下一页"
            disabled={!pager.canNext}
            onClick={() => setPage((p) => p + 1)}
            className="disabled:opacity-40"
          >
            <ChevronRight size={16} />
          </IconButton>
        </div>
      )}
    </div>
  );
}

/** What went wrong with a page, and "重试", which asks for it again. */
function PageFailure({ text, onRetry }: { text: string; onRetry(): void }) {
  return (
    <>
      <span data-testid="trade-failure" className="text-[var(--vn-danger)]">
        {text}
      </span>
      <button type="button" className={`mt-1 ${plainButton}`} onClick={onRetry}>
        重试
      </button>
    </>
  );
}
