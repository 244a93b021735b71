// What the send dialog offers of a channel's paid envelopes whose message did not go out: which
// are still owed a post (the service may say one has expired or been claimed meanwhile), the
// offer's title, and the question asked before the dialog closes on one of them, or on a
// payment still under way.

import type { UnpostedEnvelope } from "./unposted_envelopes";
import type { RedEnvelope } from "./wallet_api";

/** Whether the envelope still waits for its message, as far as can be told; false drops it. */
export type StillOwed = (envelope: UnpostedEnvelope) => Promise<boolean>;

/**
 * Drops every kept envelope the checks say is no longer owed a post; one whose checks fail is
 * kept as it is (its money may be in it).
 */
export async function settleKept(
  kept: readonly UnpostedEnvelope[],
  stillOwed: StillOwed,
  drop: (id: string) => void,
): Promise<void> {
  await Promise.all(
    kept.map(async (envelope) => {
      const owed = await stillOwed(envelope).catch(() => true);
      if (!owed) drop(envelope.id);
    }),
  );
}

/**
 * Whether the service's record leaves the envelope owed a post: not once it has expired (its
 * money is back in the wallet), nor once anybody claimed from it or it ran out (its card is in
 * a conversation).
 */
export function owedByService(envelope: RedEnvelope | undefined): boolean {
  if (!envelope) return true;
  if (envelope.redEnvelopeState === "Expired") return false;
  if (Array.isArray(envelope.redEnvelopeClaims) && envelope.redEnvelopeClaims.length > 0) {
    return false;
  }
  const remaining = countOf(envelope.remainingCount);
  const total = countOf(envelope.totalCount);
  return !(remaining !== undefined && total !== undefined && remaining < total);
}

/** A count as the service gives it, a number or its text; anything else is none. */
function countOf(v: unknown): number | undefined {
  const n = typeof v === "number" ? v : typeof v === "string" && v.trim() ? Number(v) : NaN;
  return Number.isFinite(n) ? n : undefined;
}

/** The kept envelopes the user has not been shown yet: a payment waits while there are any. */
export const unseen = (kept: readonly UnpostedEnvelope[], seen: ReadonlySet<string>) =>
  kept.filter((envelope) => !seen.has(envelope.id));

/** Said of a kept envelope while a send of its message is on its way. */
export const SENDING = "消息正在发出";

export function offerTitle(count: number): string {
  return count > 1 ? `有 ${count} 个红包已支付，消息还未发出` : "有一个红包已支付，消息还未发出";
}

/** The question's text: for an envelope paid, or for a payment whose answer is still out. */
export function closeQuestionText(paying: boolean): string {
  return paying
    ? "红包正在支付。支付成功的话，关闭后它仍保留在本会话，下次打开发红包时可以发出；一直不发出的话，金额会在红包过期后退回钱包。"
    : "这个红包已经支付。关闭后它仍保留在本会话，下次打开发红包时可以发出；一直不发出的话，金额会在红包过期后退回钱包。";
}
