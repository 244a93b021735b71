// The payment API under /v1/payment/: wallets, currencies, trades, transfers, top-ups,
// withdrawals, payment channels, settings and red envelopes. Answers use the payment envelope
// {success, result, error: {code, message}}; a refusal is logged with its code only (request
// bodies carry payment passwords and are never written out).

import type { Answer, Request, Router } from "../http/router.ts";
import { log } from "../log.ts";
import { bodyOf, int } from "../rest/helpers.ts";
import type { Sim } from "../sim.ts";
import type { User } from "../state/world.ts";
import type { Outcome } from "./payment.ts";

export function envelopeOf<T>(outcome: Outcome<T>, req: Request<User>): Answer {
  if (outcome.ok)
    return { status: 200, json: { success: true, result: outcome.value, error: null } };
  const { status, code, message } = outcome.refusal;
  log.warn("payment refused", { method: req.method, path: req.path, code });
  return { status, json: { success: false, result: null, error: { code, message } } };
}

export function registerPaymentRoutes(r: Router<User>, sim: Sim): void {
  const on = (method: string, pattern: string, handle: (req: Request<User>) => Outcome<unknown>) =>
    r.on(method, `payment/${pattern}`, (req) => envelopeOf(handle(req), req));
  const value = <T>(v: T): Outcome<T> => ({ ok: true, value: v });

  on("GET", "wallet/all", (req) => value(sim.payment.walletRecords(req.user.uid)));
  on("GET", "currency/all", () => value(sim.payment.currencyRecords()));
  on("GET", "trade/search", (req) => {
    const skip = Math.max(0, int(req.query.get("Skip"), 0));
    const limit = Math.min(1000, Math.max(1, int(req.query.get("Limit"), 10)));
    return value(sim.payment.tradePage(req.user.uid, skip, limit));
  });
  on("PUT", "wallet/transfer", (req) => sim.payment.transfer(req.user.uid, bodyOf(req)));
  on("PUT", "wallet/recharge", (req) => sim.payment.recharge(req.user.uid, bodyOf(req)));
  on("PUT", "wallet/withdraw", (req) => sim.payment.withdraw(req.user.uid, bodyOf(req)));
  on("GET", "trade-provider-currency/all", () => value(sim.payment.channelRecords()));
  on("GET", "setting/has-payment-password", (req) => value(sim.payment.hasPassword(req.user.uid)));
  on("GET", "setting/transfer-handling-fee-rate", () =>
    value(sim.payment.settings.transferFeeRate),
  );
  on("GET", "red-envelope/:id", (req) => sim.payment.envelope(req.user.uid, req.params.id ?? ""));
  on("POST", "red-envelope/send", (req) => sim.payment.send(req.user.uid, bodyOf(req)));
  on("PUT", "red-envelope-claim/claiming", (req) =>
    sim.payment.claim(req.user.uid, bodyOf(req).id),
  );
}
