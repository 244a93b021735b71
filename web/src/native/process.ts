// The process plug-in: restarts the program (the same executable with the same arguments),
// for example after an update was installed.

import type { MockNative } from "./mock";
import { plugin } from "./index";

/** Starts the program anew and ends this instance. */
export async function relaunch(): Promise<void> {
  await plugin("process", "relaunch");
}

/** Scripts `relaunch` on a mock; returns how often it was called. */
export function mockProcessPlugin(mock: MockNative) {
  const counts = { relaunches: 0 };
  mock.onPlugin("process", {
    relaunch: () => {
      counts.relaunches++;
      return null;
    },
  });
  return counts;
}
