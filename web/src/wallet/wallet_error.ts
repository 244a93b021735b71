// The user-facing text of a payment API error. The service's codes are namespaced; its
// insufficient-balance message names the currency and the figures in English, read here into
// Chinese.

/** The text before ".Payment:…" in the payment service's error codes. */
export const WALLET_ERROR_CODE_NAMESPACE = "Varnik";

export const insufficientBalanceCode = (namespace: string) =>
  `${namespace}.Payment:Wallet:InsufficientBalance`;

const FIGURES = /Required:\s*([\d.]+)\s*,\s*Available:\s*([\d.]+)/i;
const CURRENCY = /\bThe\s+(\S+)\s+balance/i;

/** A decimal as written by the service, read without loss ("10.50" → "10.5", "3.00" → "3"). */
function decimalText(text: string): string | undefined {
  const m = /^(\d*)(?:\.(\d*))?$/.exec(text);
  if (!m || (m[1] === "" && !m[2])) return undefined;
  const whole = (m[1] ?? "").replace(/^0+(?=\d)/, "") || "0";
  const fraction = (m[2] ?? "").replace(/0+$/, "");
  return fraction ? `${whole}.${fraction}` : whole;
}

export function translateWalletError(
  code: string | undefined,
  message: string | undefined,
  namespace: string = WALLET_ERROR_CODE_NAMESPACE,
): string {
  if (code !== undefined && code === insufficientBalanceCode(namespace)) {
    const figures = FIGURES.exec(message ?? "");
    const required = figures && decimalText(figures[1] ?? "");
    const available = figures && decimalText(figures[2] ?? "");
    if (!required || !available) return "余额不足";
    const currency = CURRENCY.exec(message ?? "")?.[1];
    return `${currency ? currency + " " : ""}余额不足，需要 ${required}，当前可用 ${available}`;
  }
  return message || "请求失败";
}
