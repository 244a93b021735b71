// The updater plug-in: asks the update server for a later version, then downloads, verifies
// (the program checks the update's signature before installing it) and installs it.

import type { MockNative } from "./mock";
import { plugin } from "./index";

/** A later version the update server offers. */
export interface Update {
  version: string;
  currentVersion: string;
  date: string | null;
  body: string;
}

/** The offered update, or null when the running version is the latest. */
export function checkUpdate(): Promise<Update | null> {
  return plugin<Update | null>("updater", "check");
}

/** Downloads and installs the update found by the last check; resolves once installed. */
export async function downloadAndInstall(): Promise<void> {
  await plugin("updater", "download_and_install");
}

/**
 * Scripts the updater on a mock: `check` answers `offer`; `download_and_install` succeeds when
 * there is an offer, else rejects as the program does. Returns how often each was called.
 */
export function mockUpdaterPlugin(mock: MockNative, offer: Update | null = null) {
  const counts = { checks: 0, installs: 0 };
  mock.onPlugin("updater", {
    check: () => {
      counts.checks++;
      return offer;
    },
    download_and_install: () => {
      counts.installs++;
      if (!offer) throw new Error("no update available");
      return null;
    },
  });
  return counts;
}
