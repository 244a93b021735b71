// The payment service's state: currencies, payment channels, one wallet per user and currency
// (whole cents), the trades of each user, payment passwords, and red envelopes with their claims.
// Every operation answers a value or a refusal with the service's error code and message; the
// routes wrap them in the payment envelope. Passwords are compared here and never written out.

import { randomUUID } from "node:crypto";
import type { Group, User, World } from "../state/world.ts";
import { amountOf, amountText, centsOf, feeOf } from "./money.ts";
import {
  DEFAULT_BALANCES,
  DEFAULT_CHANNELS,
  DEFAULT_CODE_NAMESPACE,
  DEFAULT_CURRENCIES,
  DEFAULT_RED_ENVELOPE_TTL_MS,
  type FixtureChannel,
  type FixtureCurrency,
  type PaymentFixture,
} from "./payment_fixture.ts";
import { nextShare, type EnvelopeType } from "./split.ts";

export interface Refusal {
  status: number;
  code: string;
  message: string;
}

export type Outcome<T> = { ok: true; value: T } | { ok: false; refusal: Refusal };

const done = <T>(value: T): Outcome<T> => ({ ok: true, value });

/** What the payment service needs to know of the chat world. */
export interface Directory {
  user(uid: string): User | undefined;
  group(groupNo: string): Group | undefined;
  isMember(group: Group, uid: string): boolean;
}

interface Wallet {
  id: string;
  currencyId: string;
  balance: number;
  frozen: number;
  totalRecharge: number;
  totalWithdraw: number;
}

interface Trade {
  id: string;
  flowType: string;
  tradeType: string;
  tradeTypeName: string;
  creationTime: string;
  amount: number;
  currencyId: string;
  description: string;
}

interface Claim {
  id: string;
  receiverId: string;
  amount: number;
  creationTime: string;
}

export interface Envelope {
  id: string;
  senderId: string;
  currencyId: string;
  type: EnvelopeType;
  target: "Group" | "User";
  targetId: string;
  description: string;
  totalCount: number;
  totalAmount: number;
  remainingAmount: number;
  expired: boolean;
  expiresAt: number;
  creationTime: string;
  claims: Claim[];
}

export interface PaymentSettings {
  transferFeeRate: number;
  redEnvelopeTtlMs: number;
}

export class Payment {
  readonly currencies: FixtureCurrency[];
  readonly channels: FixtureChannel[];
  readonly settings: PaymentSettings;
  private readonly namespace: string;
  private readonly openingBalances: Record<string, Record<string, number>>;
  private readonly defaultBalances: Record<string, number>;
  private readonly wallets = new Map<string, Map<string, Wallet>>();
  private readonly tradesOf = new Map<string, Trade[]>();
  private readonly passwords = new Map<string, string>();
  readonly envelopes = new Map<string, Envelope>();
  private serial = 0;

  constructor(
    fixture: PaymentFixture | undefined,
    private readonly directory: Directory,
    private readonly now: () => number = Date.now,
    private readonly random: () => number = Math.random,
  ) {
    const f = fixture ?? {};
    this.currencies = f.currencies ?? DEFAULT_CURRENCIES;
    this.channels = f.channels ?? DEFAULT_CHANNELS;
    this.namespace = f.code_namespace ?? DEFAULT_CODE_NAMESPACE;
    this.openingBalances = f.balances ?? {};
    this.defaultBalances = f.default_balances ?? DEFAULT_BALANCES;
    this.settings = {
      transferFeeRate: f.transfer_fee_rate ?? 0,
      redEnvelopeTtlMs: f.red_envelope_ttl_ms ?? DEFAULT_RED_ENVELOPE_TTL_MS,
    };
    for (const [uid, password] of Object.entries(f.passwords ?? {})) {
      this.passwords.set(uid, password);
    }
  }

  // ---- refusals ------------------------------------------------------------------------------

  private refuse<T>(status: number, code: string, message: string): Outcome<T> {
    return { ok: false, refusal: { status, code: `${this.namespace}.Payment:${code}`, message } };
  }

  private invalid<T>(message: string): Outcome<T> {
    return this.refuse(400, "InvalidRequest", message);
  }

  // ---- wallets and trades --------------------------------------------------------------------

  /** The user's wallets, one per currency, opened with the fixture's balances on first use. */
  private walletsOf(uid: string): Map<string, Wallet> {
    let mine = this.wallets.get(uid);
    if (!mine) {
      mine = new Map();
      const opening = this.openingBalances[uid] ?? this.defaultBalances;
      for (const currency of this.currencies) {
        mine.set(currency.id, {
          id: `w_${uid}_${currency.id}`,
          currencyId: currency.id,
          balance: Math.round((opening[currency.id] ?? 0) * 100),
          frozen: 0,
          totalRecharge: 0,
          totalWithdraw: 0,
        });
      }
      this.wallets.set(uid, mine);
    }
    return mine;
  }

  private currency(id: string): FixtureCurrency | undefined {
    return this.currencies.find((c) => c.id === id);
  }

  private currencyRecord(c: FixtureCurrency) {
    return { id: c.id, name: c.name, shortName: c.shortName, symbol: c.symbol, icon: c.icon ?? "" };
  }

  walletRecords(uid: string) {
    return [...this.walletsOf(uid).values()].map((w) => ({
      id: w.id,
      currencyId: w.currencyId,
      currency: this.currencyRecord(this.currency(w.currencyId) as FixtureCurrency),
      balance: amountOf(w.balance),
      frozenBalance: amountOf(w.frozen),
      totalRecharge: amountOf(w.totalRecharge),
      totalWithdraw: amountOf(w.totalWithdraw),
    }));
  }

  currencyRecords() {
    return this.currencies.map((c) => this.currencyRecord(c));
  }

  channelRecords() {
    return this.channels.map((ch) => {
      const c = this.currency(ch.currencyId);
      return {
        id: ch.id,
        isEnabled: ch.isEnabled ?? true,
        tradeMode: ch.tradeMode,
        tradeProvider: { name: ch.provider },
        currency: { id: ch.currencyId, symbol: c?.symbol ?? "" },
        minTradeAmount: ch.minTradeAmount,
        maxTradeAmount: ch.maxTradeAmount,
        feeRate: ch.feeRate ?? 0,
      };
    });
  }

  /** Newest first. */
  tradePage(uid: string, skip: number, limit: number) {
    const all = this.tradesOf.get(uid) ?? [];
    const newestFirst = [...all].reverse();
    return { totalCount: all.length, items: newestFirst.slice(skip, skip + limit) };
  }

  private record(
    uid: string,
    currencyId: string,
    flowType: string,
    tradeType: string,
    tradeTypeName: string,
    cents: number,
    description = "",
  ): void {
    let list = this.tradesOf.get(uid);
    if (!list) this.tradesOf.set(uid, (list = []));
    const sign = flowType === "In" || flowType === "Unfreeze" ? 1 : -1;
    list.push({
      id: `t_${++this.serial}`,
      flowType,
      tradeType,
      tradeTypeName,
      creationTime: new Date(this.now()).toISOString(),
      amount: amountOf(sign * cents),
      currencyId,
      description,
    });
  }

  /** The user's wallet in a currency with at least `cents` available, or the refusal. */
  private payable(uid: string, currencyId: string, cents: number): Outcome<Wallet> {
    const wallet = this.walletsOf(uid).get(currencyId);
    if (!wallet) return this.invalid("币种不存在");
    if (wallet.balance < cents) {
      const shortName = this.currency(currencyId)?.shortName ?? currencyId;
      return this.refuse(
        403,
        "Wallet:InsufficientBalance",
        `The ${shortName} balance is insufficient. ` +
          `Required: ${amountText(cents)}, Available: ${amountText(wallet.balance)}`,
      );
    }
    return done(wallet);
  }

  private checkPassword(uid: string, password: unknown): Outcome<true> {
    const stored = this.passwords.get(uid);
    if (stored === undefined)
      return this.refuse(403, "Wallet:PaymentPasswordNotSet", "未设置支付密码");
    if (typeof password !== "string" || password !== stored) {
      return this.refuse(403, "Wallet:PaymentPasswordError", "支付密码错误");
    }
    return done(true);
  }

  hasPassword(uid: string): boolean {
    return this.passwords.has(uid);
  }

  // ---- transfer, recharge, withdraw ----------------------------------------------------------

  transfer(uid: string, body: Record<string, unknown>): Outcome<null> {
    const to = typeof body.toUserId === "string" ? body.toUserId : "";
    if (!to) return this.invalid("缺少收款人");
    if (!this.directory.user(to)) return this.refuse(404, "Wallet:UserNotFound", "收款人不存在");
    if (to === uid) return this.refuse(400, "Wallet:TransferToSelf", "不能转账给自己");
    const currencyId = String(body.currencyId ?? "");
    if (!this.currency(currencyId)) return this.invalid("币种不存在");
    const cents = centsOf(body.amount);
    if (cents === undefined) return this.invalid("金额无效");
    const password = this.checkPassword(uid, body.password);
    if (!password.ok) return password;
    const fee = feeOf(cents, this.settings.transferFeeRate);
    const from = this.payable(uid, currencyId, cents + fee);
    if (!from.ok) return from;
    const description = typeof body.description === "string" ? body.description : "";
    from.value.balance -= cents + fee;
    this.walletsOf(to).get(currencyId)!.balance += cents;
    this.record(uid, currencyId, "Out", "TransferOut", "转账转出", cents, description);
    if (fee > 0) this.record(uid, currencyId, "Out", "TransferFee", "转账手续费", fee);
    this.record(to, currencyId, "In", "TransferIn", "转账转入", cents, description);
    return done(null);
  }

  private channelFor(id: unknown, mode: "Recharge" | "Withdraw"): Outcome<FixtureChannel> {
    const channel = this.channels.find((c) => c.id === id);
    if (!channel) return this.invalid("支付渠道不存在");
    if (
      channel.isEnabled === false ||
      (channel.tradeMode !== "All" && channel.tradeMode !== mode)
    ) {
      return this.refuse(403, "Trade:ChannelUnavailable", "该渠道暂不可用");
    }
    return done(channel);
  }

  private inBounds(channel: FixtureChannel, cents: number): Outcome<true> {
    const min = Math.round(channel.minTradeAmount * 100);
    const max = Math.round(channel.maxTradeAmount * 100);
    if (cents < min || cents > max) {
      const symbol = this.currency(channel.currencyId)?.symbol ?? "";
      return this.refuse(
        403,
        "Trade:AmountOutOfRange",
        `金额须在 ${symbol}${amountText(min)} ~ ${symbol}${amountText(max)} 之间`,
      );
    }
    return done(true);
  }

  /** A top-up that the simulated provider pays at once; answers the text shown to the user. */
  recharge(uid: string, body: Record<string, unknown>): Outcome<string> {
    const channel = this.channelFor(body.tradeProviderCurrencyId, "Recharge");
    if (!channel.ok) return channel;
    const cents = centsOf(body.amount);
    if (cents === undefined) return this.invalid("金额无效");
    const bounds = this.inBounds(channel.value, cents);
    if (!bounds.ok) return bounds;
    const wallet = this.walletsOf(uid).get(channel.value.currencyId)!;
    const credited = cents - feeOf(cents, channel.value.feeRate ?? 0);
    wallet.balance += credited;
    wallet.totalRecharge += credited;
    this.record(uid, wallet.currencyId, "In", "Recharge", "充值", credited);
    const symbol = this.currency(wallet.currencyId)?.symbol ?? "";
    return done(
      `订单 R${String(++this.serial).padStart(8, "0")}：${channel.value.provider} ` +
        `${symbol}${amountText(cents)}，到账 ${symbol}${amountText(credited)}`,
    );
  }

  /** A withdrawal request: amount and fee are frozen until the provider pays out. */
  withdraw(uid: string, body: Record<string, unknown>): Outcome<null> {
    const channel = this.channelFor(body.tradeProviderCurrencyId, "Withdraw");
    if (!channel.ok) return channel;
    const cents = centsOf(body.amount);
    if (cents === undefined) return this.invalid("金额无效");
    const bounds = this.inBounds(channel.value, cents);
    if (!bounds.ok) return bounds;
    const password = this.checkPassword(uid, body.password);
    if (!password.ok) return password;
    const fee = feeOf(cents, channel.value.feeRate ?? 0);
    const wallet = this.payable(uid, channel.value.currencyId, cents + fee);
    if (!wallet.ok) return wallet;
    wallet.value.balance -= cents + fee;
    wallet.value.frozen += cents + fee;
    this.record(uid, wallet.value.currencyId, "Freeze", "Withdraw", "提现冻结", cents + fee);
    return done(null);
  }

  // ---- red envelopes -------------------------------------------------------------------------

  /** Marks envelopes past their time as expired and pays what is left back to the sender. */
  private settle(envelope: Envelope): void {
    if (!envelope.expired && this.now() >= envelope.expiresAt) this.expire(envelope);
  }

  expire(envelope: Envelope): void {
    if (envelope.expired) return;
    envelope.expired = true;
    if (envelope.remainingAmount > 0) {
      this.walletsOf(envelope.senderId).get(envelope.currencyId)!.balance +=
        envelope.remainingAmount;
      this.record(
        envelope.senderId,
        envelope.currencyId,
        "In",
        "RedEnvelopeRefund",
        "红包退回",
        envelope.remainingAmount,
      );
      envelope.remainingAmount = 0;
    }
  }

  private mayOpen(uid: string, envelope: Envelope): boolean {
    if (envelope.senderId === uid) return true;
    if (envelope.target === "User") return envelope.targetId === uid;
    const group = this.directory.group(envelope.targetId);
    return group !== undefined && this.directory.isMember(group, uid);
  }

  private found(uid: string, id: unknown): Outcome<Envelope> {
    const envelope = typeof id === "string" ? this.envelopes.get(id) : undefined;
    if (!envelope || !this.mayOpen(uid, envelope)) {
      return this.refuse(404, "RedEnvelope:NotFound", "红包不存在");
    }
    this.settle(envelope);
    return done(envelope);
  }

  envelopeRecord(envelope: Envelope) {
    const remainingCount = envelope.totalCount - envelope.claims.length;
    const state = envelope.expired
      ? "Expired"
      : envelope.claims.length === envelope.totalCount
        ? "Finished"
        : "Active";
    return {
      id: envelope.id,
      senderId: envelope.senderId,
      currencyId: envelope.currencyId,
      redEnvelopeType: envelope.type,
      redEnvelopeTarget: envelope.target,
      targetId: envelope.targetId,
      description: envelope.description,
      redEnvelopeState: state,
      totalCount: envelope.totalCount,
      remainingCount,
      totalAmount: amountOf(envelope.totalAmount),
      remainingAmount: amountOf(envelope.remainingAmount),
      creationTime: envelope.creationTime,
      expirationTime: new Date(envelope.expiresAt).toISOString(),
      redEnvelopeClaims: envelope.claims.map((c) => ({ ...c, amount: amountOf(c.amount) })),
    };
  }

  envelope(uid: string, id: string) {
    const found = this.found(uid, id);
    return found.ok ? done(this.envelopeRecord(found.value)) : found;
  }

  /** Debits the sender and opens an envelope; `totalAmount` is the whole sum for both types. */
  send(uid: string, body: Record<string, unknown>) {
    const type = body.redEnvelopeType;
    if (type !== "Normal" && type !== "Random") return this.invalid("红包类型无效");
    const target = body.redEnvelopeTarget;
    if (target !== "Group" && target !== "User") return this.invalid("红包对象无效");
    const targetId = typeof body.targetId === "string" ? body.targetId : "";
    if (target === "Group") {
      const group = this.directory.group(targetId);
      if (!group || !this.directory.isMember(group, uid)) {
        return this.refuse(403, "RedEnvelope:NotInGroup", "你不在该群中");
      }
    } else if (!this.directory.user(targetId) || targetId === uid) {
      return this.invalid("收红包的人不存在");
    }
    const currencyId = String(body.currencyId ?? "");
    if (!this.currency(currencyId)) return this.invalid("币种不存在");
    const cents = centsOf(body.totalAmount);
    if (cents === undefined) return this.invalid("金额无效");
    const count = body.totalCount;
    if (typeof count !== "number" || !Number.isInteger(count) || count < 1 || count > 100) {
      return this.invalid("红包个数须在 1 ~ 100 之间");
    }
    if (target === "User" && count !== 1) return this.invalid("个人红包只能有 1 个");
    if (cents < count) return this.invalid("每个红包至少 0.01");
    if (type === "Normal" && cents % count !== 0) return this.invalid("普通红包的总金额须能平分");
    const description = typeof body.description === "string" ? body.description.slice(0, 50) : "";
    const password = this.checkPassword(uid, body.paymentPassword);
    if (!password.ok) return password;
    const wallet = this.payable(uid, currencyId, cents);
    if (!wallet.ok) return wallet;
    wallet.value.balance -= cents;
    const envelope: Envelope = {
      id: randomUUID(),
      senderId: uid,
      currencyId,
      type,
      target,
      targetId,
      description,
      totalCount: count,
      totalAmount: cents,
      remainingAmount: cents,
      expired: false,
      expiresAt: this.now() + this.settings.redEnvelopeTtlMs,
      creationTime: new Date(this.now()).toISOString(),
      claims: [],
    };
    this.envelopes.set(envelope.id, envelope);
    this.record(uid, currencyId, "Out", "RedEnvelopeSend", "发红包", cents, description);
    return done(this.envelopeRecord(envelope));
  }

  claim(uid: string, id: unknown) {
    const found = this.found(uid, id);
    if (!found.ok) return found;
    const envelope = found.value;
    if (envelope.expired) return this.refuse(403, "RedEnvelope:Expired", "红包已过期");
    if (envelope.claims.some((c) => c.receiverId === uid)) {
      return this.refuse(403, "RedEnvelope:AlreadyClaimed", "你已领取过这个红包");
    }
    if (envelope.claims.length >= envelope.totalCount) {
      return this.refuse(403, "RedEnvelope:Finished", "红包已领完");
    }
    if (envelope.target === "User" && uid !== envelope.targetId) {
      return this.refuse(403, "RedEnvelope:NotForYou", "这个红包不是发给你的");
    }
    const share = nextShare(
      envelope.type,
      envelope.totalAmount,
      envelope.totalCount,
      envelope.remainingAmount,
      envelope.totalCount - envelope.claims.length,
      this.random,
    );
    envelope.remainingAmount -= share;
    const claim: Claim = {
      id: `c_${++this.serial}`,
      receiverId: uid,
      amount: share,
      creationTime: new Date(this.now()).toISOString(),
    };
    envelope.claims.push(claim);
    this.walletsOf(uid).get(envelope.currencyId)!.balance += share;
    this.record(uid, envelope.currencyId, "In", "RedEnvelopeClaim", "领红包", share);
    return done({ ...claim, amount: amountOf(share), redEnvelopeId: envelope.id });
  }

  // ---- control -------------------------------------------------------------------------------

  setBalance(uid: string, currencyId: string, amount: number): Outcome<null> {
    const wallet = this.walletsOf(uid).get(currencyId);
    if (!wallet) return this.invalid(`unknown currency ${currencyId}`);
    wallet.balance = Math.round(amount * 100);
    return done(null);
  }

  setPassword(uid: string, password: string | null): void {
    if (password === null) this.passwords.delete(uid);
    else this.passwords.set(uid, password);
  }

  /** Trades of every kind for the list's tests (records only: balances stay as they are). */
  addTrades(uid: string, currencyId: string, count: number): void {
    const kinds: [string, string, string][] = [
      ["In", "Recharge", "充值"],
      ["Out", "TransferOut", "转账转出"],
      ["Freeze", "Withdraw", "提现冻结"],
      ["Unfreeze", "WithdrawRefund", "提现解冻"],
      ["Fee", "Adjust", "系统调整"],
    ];
    for (let i = 0; i < count; i++) {
      const [flow, type, name] = kinds[i % kinds.length] as [string, string, string];
      this.record(uid, currencyId, flow, type, name, 100 + i);
    }
  }

  dump() {
    return {
      wallets: Object.fromEntries(
        [...this.wallets.keys()].map((uid) => [uid, this.walletRecords(uid)]),
      ),
      has_password: [...this.passwords.keys()],
      settings: { ...this.settings },
      red_envelopes: [...this.envelopes.values()].map((e) => {
        this.settle(e);
        return this.envelopeRecord(e);
      }),
    };
  }
}

/** The directory over the simulator's current world (a reset puts a new one in place). */
export function worldDirectory(world: () => World): Directory {
  return {
    user: (uid) => world().users.get(uid),
    group: (no) => world().groups.get(no),
    isMember: (group, uid) => world().isMember(group, uid),
  };
}
