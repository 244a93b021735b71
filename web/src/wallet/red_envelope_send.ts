// The send dialog's form: labels, the total to pay, when "塞钱进红包" is enabled, and the
// request a valid form makes. For a normal group envelope the amount is per envelope, so the
// total shown, the request's `totalAmount` and the debit are all amount × count. The total
// is sent exactly as shown: an amount with more than two decimals, or a total a JSON number
// cannot carry exactly, sends nothing and says why under the field.

import {
  amountProblem,
  money,
  parseDecimal,
  positiveAmount,
  positiveCount,
  sendable,
  type Decimal,
} from "./money";
import type { SendRedEnvelopeBody, Wallet } from "./wallet_api";

export const GROUP_CHANNEL = 2;

export type EnvelopeType = "Normal" | "Random";

export interface SendForm {
  currencyId: string;
  type: EnvelopeType;
  count: string;
  amount: string;
  blessing: string;
  password: string;
}

export const emptySendForm = (currencyId = ""): SendForm => ({
  currencyId,
  type: "Normal",
  count: "1",
  amount: "",
  blessing: "",
  password: "",
});

export const BLESSING_MAX = 50;

export function walletOptionText(w: Wallet): string {
  return `${w.currency.name} - 余额: ${w.currency.symbol}${money(w.balance)}`;
}

const perEnvelope = (form: SendForm, group: boolean) => group && form.type === "Normal";

export function amountLabel(form: SendForm, group: boolean): string {
  return perEnvelope(form, group) ? "单个金额" : "总金额";
}

function total(form: SendForm, group: boolean, amount: Decimal): Decimal | undefined {
  if (!perEnvelope(form, group)) return amount;
  const count = positiveCount(form.count);
  return count === undefined ? undefined : amount.times(count);
}

/** Why the entered amount (or the total it makes) cannot be sent as shown, when it cannot. */
export function amountHintOf(form: SendForm, group: boolean): string | undefined {
  const amount = parseDecimal(form.amount);
  if (!amount) return undefined;
  const problem = amountProblem(amount);
  if (problem) return problem;
  const sum = total(form, group, amount);
  return sum && amountProblem(sum);
}

/** The total to pay while a sendable amount is entered ("6.00"); none while it is not. */
export function totalText(form: SendForm, group: boolean): string | undefined {
  const amount = parseDecimal(form.amount);
  if (!amount || amountHintOf(form, group)) return undefined;
  const sum = total(form, group, amount);
  return sum ? money(sum) : undefined;
}

export const sendEnabled = (form: SendForm, sending: boolean) =>
  !sending && form.currencyId !== "" && form.amount !== "" && form.password !== "";

export interface SendTarget {
  channelId: string;
  channelType: number;
}

/** The request of a valid form; none when the amount or the count is not above 0. */
export function sendRequest(form: SendForm, target: SendTarget): SendRedEnvelopeBody | undefined {
  const group = target.channelType === GROUP_CHANNEL;
  const amount = positiveAmount(form.amount);
  const count = group ? positiveCount(form.count) : 1;
  if (!amount || count === undefined || !form.currencyId || !form.password) return undefined;
  const sum = sendable(total(form, group, amount.value) as Decimal);
  if (!sum) return undefined;
  const body: SendRedEnvelopeBody = {
    currencyId: form.currencyId,
    totalAmount: sum.json,
    totalCount: count,
    redEnvelopeType: group ? form.type : "Normal",
    redEnvelopeTarget: group ? "Group" : "User",
    targetId: target.channelId,
    paymentPassword: form.password,
  };
  const blessing = form.blessing.trim();
  if (blessing) body.description = blessing;
  return body;
}
