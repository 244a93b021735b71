// What the red-envelope dialog shows for an envelope as the signed-in user sees it: the header,
// the status chip (first that applies), whether "拆" is offered, the claims and the footer.

import type { Amount } from "../lib/amount";
import { money } from "./money";
import type { RedEnvelope } from "./wallet_api";

export const DEFAULT_BLESSING = "恭喜发财，大吉大利";

export interface ClaimRow {
  id: string;
  receiverId: string;
  name: string;
  amount: string;
}

export interface EnvelopeView {
  header: string;
  blessing: string;
  /** The amount just claimed in this dialog ("2.00"), shown with "元". */
  claimed?: string;
  chip?: string;
  canClaim: boolean;
  claimsTitle?: string;
  claims: ClaimRow[];
  footer: string;
}

export function envelopeView(
  envelope: RedEnvelope,
  uid: string,
  justClaimed?: Amount | number,
): EnvelopeView {
  const claims = envelope.redEnvelopeClaims ?? [];
  const claimedByMe = claims.some((c) => c.receiverId === uid);
  const expired = envelope.redEnvelopeState === "Expired";
  const finished = envelope.remainingCount === 0;
  const mine = envelope.senderId === uid;
  const claimed = justClaimed !== undefined ? money(justClaimed) : undefined;
  let chip: string | undefined;
  if (claimed === undefined) {
    if (expired) chip = "已过期";
    else if (finished) chip = "已领完";
    else if (claimedByMe) chip = "已领取";
    else if (mine) chip = `已领 ${claims.length}/${envelope.totalCount} 个`;
  }
  return {
    header: mine ? "你发出的红包" : "红包",
    blessing: envelope.description || DEFAULT_BLESSING,
    claimed,
    chip,
    canClaim: !claimedByMe && !expired && !finished && justClaimed === undefined,
    claimsTitle:
      claims.length > 0 ? `已领取 ${claims.length}/${envelope.totalCount} 个` : undefined,
    claims: claims.map((c) => ({
      id: c.id,
      receiverId: c.receiverId,
      name: c.receiverId === uid ? "你" : c.receiverId.slice(0, 8),
      amount: `${money(c.amount)} 元`,
    })),
    footer: `共 ${envelope.totalCount} 个，总计 ${money(envelope.totalAmount)} 元`,
  };
}
