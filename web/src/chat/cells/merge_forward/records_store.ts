// The merged-forward record list that is open, if any: a card's click opens it, the dialog's
// close ends it. One list at a time; the host dialog listens.

import type { MessageWrap } from "../../../data/message_wrap";
import type { CellContext } from "../cell_context";

export interface OpenRecords {
  message: MessageWrap;
  context: CellContext;
}

let open: OpenRecords | undefined;
const listeners = new Set<() => void>();

export function openMergeforwardRecords(message: MessageWrap, context: CellContext): void {
  open = { message, context };
  for (const listener of listeners) listener();
}

export function closeMergeforwardRecords(): void {
  open = undefined;
  for (const listener of listeners) listener();
}

export function openRecords(): OpenRecords | undefined {
  return open;
}

export function onRecordsChange(listener: () => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}
