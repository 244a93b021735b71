// The payment world a fixture may carry under the key `payment`; what is not given comes from
// the defaults below (two currencies, a CNY and a USDT wallet for every user, three channels,
// no payment passwords, no transfer fee).

export interface FixtureCurrency {
  id: string;
  name: string;
  shortName: string;
  symbol: string;
  icon?: string;
}

export interface FixtureChannel {
  id: string;
  provider: string;
  currencyId: string;
  tradeMode: "All" | "Recharge" | "Withdraw";
  isEnabled?: boolean;
  minTradeAmount: number;
  maxTradeAmount: number;
  feeRate?: number;
}

export interface PaymentFixture {
  currencies?: FixtureCurrency[];
  channels?: FixtureChannel[];
  /** Opening balances by uid and currency id; users not named get `default_balances`. */
  balances?: Record<string, Record<string, number>>;
  default_balances?: Record<string, number>;
  /** Payment passwords by uid. */
  passwords?: Record<string, string>;
  transfer_fee_rate?: number;
  /** How long a red envelope stays open (default a day). */
  red_envelope_ttl_ms?: number;
  /** The text before ".Payment:…" in the error codes. */
  code_namespace?: string;
}

export const DEFAULT_CURRENCIES: FixtureCurrency[] = [
  { id: "cur_cny", name: "人民币", shortName: "CNY", symbol: "¥", icon: "" },
  { id: "cur_usdt", name: "泰达币", shortName: "USDT", symbol: "₮", icon: "" },
];

export const DEFAULT_CHANNELS: FixtureChannel[] = [
  {
    id: "tpc_alipay_cny",
    provider: "支付宝",
    currencyId: "cur_cny",
    tradeMode: "Recharge",
    minTradeAmount: 1,
    maxTradeAmount: 50000,
  },
  {
    id: "tpc_bank_cny",
    provider: "银行卡",
    currencyId: "cur_cny",
    tradeMode: "All",
    minTradeAmount: 10,
    maxTradeAmount: 5000,
    feeRate: 0.01,
  },
  {
    id: "tpc_trc20_usdt",
    provider: "TRC20",
    currencyId: "cur_usdt",
    tradeMode: "Withdraw",
    isEnabled: false,
    minTradeAmount: 10,
    maxTradeAmount: 10000,
    feeRate: 0.005,
  },
];

export const DEFAULT_BALANCES: Record<string, number> = { cur_cny: 1000, cur_usdt: 20 };

export const DEFAULT_CODE_NAMESPACE = "Varnik";

export const DEFAULT_RED_ENVELOPE_TTL_MS = 24 * 3600 * 1000;
