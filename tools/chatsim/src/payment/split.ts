// The share of the next claim of a red envelope, in cents. A normal envelope splits its total
// evenly; a random one gives between one cent and twice the remaining average, and the last
// claim takes what is left, so the shares always add up to the total and none is empty.

export type EnvelopeType = "Normal" | "Random";

export function nextShare(
  type: EnvelopeType,
  totalCents: number,
  totalCount: number,
  remainingCents: number,
  remainingCount: number,
  random: () => number = Math.random,
): number {
  if (remainingCount <= 1) return remainingCents;
  if (type === "Normal") return totalCents / totalCount;
  // every envelope still to be claimed keeps at least one cent
  const most = Math.min(
    remainingCents - (remainingCount - 1),
    Math.floor((remainingCents / remainingCount) * 2),
  );
  return Math.max(1, Math.min(most, 1 + Math.floor(random() * most)));
}
