// The wallet dialog's first step each time it opens: does the user have a payment password?

export type GateState = "checking" | "no-password" | "failed" | "ready";

export async function checkPaymentPassword(has: () => Promise<boolean>): Promise<GateState> {
  try {
    return (await has()) === true ? "ready" : "no-password";
  } catch (error) {
    console.warn("[WalletAPI] 检查支付密码失败", error);
    return "failed";
  }
}
