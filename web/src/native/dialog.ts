// The dialog plug-in: the system's save dialog. A path it returns is one the fs plug-in may
// then write (and the only kind it writes).

import type { MockNative } from "./mock";
import { plugin } from "./index";

export interface DialogFilter {
  name: string;
  /** Extensions without dots, e.g. ["png", "jpg"]. */
  extensions: string[];
}

export interface SaveDialogOptions {
  title?: string;
  /** A file name to propose, or a full path (its folder is opened). */
  defaultPath?: string;
  filters?: DialogFilter[];
}

/** The path the user chose, or null when the dialog was cancelled. */
export function save(options: SaveDialogOptions = {}): Promise<string | null> {
  const args: Record<string, unknown> = {};
  if (options.title !== undefined) args.title = options.title;
  if (options.defaultPath !== undefined) args.defaultPath = options.defaultPath;
  if (options.filters !== undefined) args.filters = options.filters;
  return plugin<string | null>("dialog", "save", args);
}

/**
 * Scripts the save dialog on a mock: each call takes the next answer (null = cancelled; null
 * too once the answers run out). Chosen paths are added to the returned `chosen` set, which a
 * mock fs plug-in can use as its scope.
 */
export function mockDialogPlugin(mock: MockNative, answers: (string | null)[] = []) {
  const queue = [...answers];
  const chosen = new Set<string>();
  mock.onPlugin("dialog", {
    save: () => {
      const answer = queue.shift() ?? null;
      if (answer !== null) chosen.add(answer);
      return answer;
    },
  });
  return { chosen };
}
