// The payment part of the control API under /__sim/payment/: balances, payment passwords,
// settings, expiring red envelopes, made-up trades, and a dump of the payment state.

import { fail, ok, type Router } from "../http/router.ts";
import { bodyOf, int, str } from "../rest/helpers.ts";
import type { Sim } from "../sim.ts";
import type { User } from "../state/world.ts";

export function registerPaymentControlRoutes(r: Router<User>, sim: Sim): void {
  const currencyId = (v: unknown) =>
    sim.payment.currencies.find((c) => c.id === v || c.shortName === v)?.id;
  const knownUser = (uid: string) => sim.world.users.has(uid);

  r.open("GET", "payment", () => ok(sim.payment.dump()));

  r.open("POST", "payment/balance", (req) => {
    const b = bodyOf(req);
    const uid = str(b.uid);
    const currency = currencyId(b.currency ?? "CNY");
    if (!knownUser(uid)) return fail(400, `unknown uid ${uid}`);
    if (!currency) return fail(400, `unknown currency ${str(b.currency)}`);
    if (typeof b.amount !== "number" || b.amount < 0) return fail(400, "amount is a number ≥ 0");
    sim.payment.setBalance(uid, currency, b.amount);
    return ok({ wallets: sim.payment.walletRecords(uid) });
  });

  r.open("POST", "payment/password", (req) => {
    const b = bodyOf(req);
    const uid = str(b.uid);
    if (!knownUser(uid)) return fail(400, `unknown uid ${uid}`);
    if (b.password !== null && (typeof b.password !== "string" || b.password === "")) {
      return fail(400, "password is a text, or null to remove it");
    }
    sim.payment.setPassword(uid, b.password);
    return ok({ has_password: sim.payment.hasPassword(uid) });
  });

  r.open("POST", "payment/settings", (req) => {
    const b = bodyOf(req);
    if (b.transfer_fee_rate !== undefined) {
      if (typeof b.transfer_fee_rate !== "number" || b.transfer_fee_rate < 0) {
        return fail(400, "transfer_fee_rate is a fraction ≥ 0");
      }
      sim.payment.settings.transferFeeRate = b.transfer_fee_rate;
    }
    if (b.red_envelope_ttl_ms !== undefined) {
      sim.payment.settings.redEnvelopeTtlMs = Math.max(0, int(b.red_envelope_ttl_ms));
    }
    return ok({ ...sim.payment.settings });
  });

  r.open("POST", "payment/red-envelopes/:id/expire", (req) => {
    const id = req.params.id ?? "";
    const all = [...sim.payment.envelopes.values()];
    const envelope = id === "latest" ? all.at(-1) : sim.payment.envelopes.get(id);
    if (!envelope) return fail(404, "no such red envelope");
    sim.payment.expire(envelope);
    return ok(sim.payment.envelopeRecord(envelope));
  });

  r.open("POST", "payment/trades", (req) => {
    const b = bodyOf(req);
    const uid = str(b.uid);
    const currency = currencyId(b.currency ?? "CNY");
    const count = Math.min(100_000, Math.max(0, int(b.count)));
    if (!knownUser(uid)) return fail(400, `unknown uid ${uid}`);
    if (!currency) return fail(400, `unknown currency ${str(b.currency)}`);
    sim.payment.addTrades(uid, currency, count);
    return ok({ totalCount: sim.payment.tradePage(uid, 0, 0).totalCount });
  });
}
