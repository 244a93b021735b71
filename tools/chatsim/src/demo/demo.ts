// Demo mode: a lively world for `make run`.

import type { Sim } from "../sim.ts";

export function startDemo(_sim: Sim): { stop(): void } {
  return { stop() {} };
}
