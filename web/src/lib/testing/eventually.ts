import { vi } from "vitest";

/** How long a test waits for its condition before it fails. */
const EVENTUALLY_TIMEOUT_MS = 10_000;

/**
 * Waits until `check` passes (returns without throwing), as `vi.waitFor`, and gives it the
 * room a loaded machine needs: `vi.waitFor`'s own one second is less than one step of a test
 * can take on two busy cores (a module loaded on first use, a stalled worker). A passing check
 * still ends the wait at once.
 */
export function eventually<T>(
  check: () => T | Promise<T>,
  timeout = EVENTUALLY_TIMEOUT_MS,
): Promise<T> {
  return vi.waitFor(check, { timeout });
}
