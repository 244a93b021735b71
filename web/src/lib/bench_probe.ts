// The moments a benchmark asks the page to note: a benchmark sets `__vnPhases` on the page to an
// array, and each phase noted while it is there is appended as its name and performance.now().
// Without the array nothing is kept.

export function notePhase(name: string): void {
  const probe = globalThis as { __vnPhases?: unknown };
  if (Array.isArray(probe.__vnPhases)) probe.__vnPhases.push([name, performance.now()]);
}
