// The wallet's transaction list paged through 1,000 trades, rendered by React into jsdom in Node:
// for each page, the time from the service's answer to the page's 20 rows in the document
// (target < 100 ms each), beside the floor: 20 bare rows rendered by React in the same run.
// Run: bench/wallet/run

import { createRequire } from "node:module";
import { performance } from "node:perf_hooks";
import { createRoot } from "../../web/node_modules/react-dom/client.js";
import { TransactionList } from "../../web/src/wallet/TransactionList";
import type { Trade, TradePage, Wallet, WalletApi } from "../../web/src/wallet/wallet_api";
import { WalletServicesContext } from "../../web/src/wallet/wallet_services";
import { median } from "../common/stats.mjs";

const TRADES = 1000;
const PAGE = 20;
const root = process.argv[2] ?? process.cwd();
const { JSDOM } = createRequire(`${root}/web/package.json`)("jsdom") as {
  JSDOM: new (html: string, opts?: object) => { window: Window & typeof globalThis };
};
const dom = new JSDOM("<!doctype html><html><body></body></html>", { pretendToBeVisual: true });
for (const key of [
  "window",
  "document",
  "navigator",
  "HTMLElement",
  "Node",
  "Element",
  "MutationObserver",
  "MouseEvent",
  "Event",
]) {
  Object.defineProperty(globalThis, key, {
    value: (dom.window as unknown as Record<string, unknown>)[key] ?? dom.window,
    configurable: true,
    writable: true,
  });
}

const flows = ["In", "Out", "Freeze", "Unfreeze", "Fee"];
const trades: Trade[] = Array.from({ length: TRADES }, (_, i) => ({
  id: `t${i}`,
  flowType: flows[i % flows.length] as string,
  tradeTypeName: `交易 ${i}`,
  creationTime: new Date(1_765_000_000_000 - i * 60_000).toISOString(),
  amount: ((i % 2 ? -1 : 1) * (100 + i)) / 100,
  currencyId: "cur_cny",
}));
const wallets: Wallet[] = [
  {
    id: "w",
    currency: { id: "cur_cny", name: "人民币", shortName: "CNY", symbol: "¥" },
    balance: 0,
    frozenBalance: 0,
    totalRecharge: 0,
    totalWithdraw: 0,
  },
];

/** Answers each page when the bench says so, noting when. */
let answer: (() => void) | undefined;
let answeredAt = 0;
const api = {
  getTrades: ({ Skip, Limit }: { Skip: number; Limit: number }) =>
    new Promise<TradePage>((resolve) => {
      answer = () => {
        answeredAt = performance.now();
        resolve({ items: trades.slice(Skip, Skip + Limit), totalCount: TRADES });
      };
    }),
} as unknown as WalletApi;


/** Resolves when `probe` holds after a change of the document (checked at once, too). */
function whenDocument(probe: () => boolean): Promise<number> {
  return new Promise((resolve) => {
    if (probe()) return resolve(performance.now());
    const observer = new MutationObserver(() => {
      if (!probe()) return;
      observer.disconnect();
      resolve(performance.now());
    });
    observer.observe(document.body, { childList: true, subtree: true, characterData: true });
  });
}

const waitAnswerAsked = async () => {
  for (let i = 0; i < 1000 && !answer; i++) await new Promise((r) => setTimeout(r, 0));
};

async function pages(): Promise<number[]> {
  const container = document.createElement("div");
  document.body.appendChild(container);
  const reactRoot = createRoot(container);
  reactRoot.render(
    <WalletServicesContext.Provider value={{ api, uid: () => "u", avatarURL: () => "" }}>
      <TransactionList wallets={wallets} />
    </WalletServicesContext.Provider>,
  );
  const times: number[] = [];
  for (let p = 0; p < TRADES / PAGE; p++) {
    await waitAnswerAsked();
    const first = `交易 ${p * PAGE}`;
    const drawn = whenDocument(
      () =>
        container.querySelectorAll('[data-testid="trade-row"]').length === PAGE &&
        (container.querySelector('[data-testid="trade-row"]')?.textContent ?? "").includes(first),
    );
    const give = answer as () => void;
    answer = undefined;
    give();
    times.push((await drawn) - answeredAt);
    const next = container.querySelector('[aria-label="下一页"]') as HTMLButtonElement | null;
    if (next && !next.disabled) next.click();
  }
  reactRoot.unmount();
  container.remove();
  return times;
}

async function floor(): Promise<number[]> {
  const container = document.createElement("div");
  document.body.appendChild(container);
  const reactRoot = createRoot(container);
  const times: number[] = [];
  for (let p = 0; p < TRADES / PAGE; p++) {
    const rows = trades.slice(p * PAGE, p * PAGE + PAGE);
    const first = rows[0]?.tradeTypeName ?? "";
    const drawn = whenDocument(() =>
      (container.firstElementChild?.textContent ?? "").startsWith(first),
    );
    const start = performance.now();
    reactRoot.render(
      <ul>
        {rows.map((t) => (
          <li key={t.id}>
            {t.tradeTypeName} {t.creationTime} {t.amount}
          </li>
        ))}
      </ul>,
    );
    times.push((await drawn) - start);
  }
  reactRoot.unmount();
  container.remove();
  return times;
}

const floorTimes = await floor();
const pageTimes = await pages();
console.log(
  `${TRADES} trades in pages of ${PAGE}: answer to drawn page median ${median(pageTimes).toFixed(2)} ms, max ${Math.max(...pageTimes).toFixed(2)} ms over ${pageTimes.length} pages [target < 100 ms each]; floor (20 bare rows) median ${median(floorTimes).toFixed(2)} ms; ratio ${(median(pageTimes) / Math.max(median(floorTimes), 0.001)).toFixed(1)}`,
);
process.exit(0);
