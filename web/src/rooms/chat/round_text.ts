// The round of a game bubble.

import { parseIssueNumber } from "../game/game_meta";

const text = (v: unknown) => (typeof v === "string" ? v : typeof v === "number" ? String(v) : "");

/** The round of a bubble: "3靴12局"; an issue of fewer than four parts as it is, empty "—". */
export function roundText(issue: unknown): string {
  const t = text(issue);
  const parsed = parseIssueNumber(t);
  return parsed ? `${parsed.shoe}靴${parsed.round}局` : t || "—";
}
