// Summaries of a benchmark's samples (numbers, in any order; the input is not changed).

// The middle sample, or the mean of the two middle ones when the count is even; NaN when empty.
export function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  if (sorted.length === 0) return NaN;
  const mid = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
}

// The nearest-rank percentile: the smallest sample with at least p % of the samples at or below
// it (p in 0..100); NaN when empty.
export function percentile(values, p) {
  const sorted = [...values].sort((a, b) => a - b);
  if (sorted.length === 0) return NaN;
  const rank = Math.max(1, Math.ceil((p / 100) * sorted.length));
  return sorted[Math.min(sorted.length, rank) - 1];
}
