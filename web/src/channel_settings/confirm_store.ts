// Confirmations of the settings rows: the base context's alert when the page has one, else the
// panels' own dialog (drawn by ConfirmHost).

import { RUZoz } from "../core/ruzoz";

export interface Pending {
  content: string;
  title?: string;
  onOk(): void;
}

interface AlertHost {
  showAlert(options: { content: string; title?: string; onOk: () => void }): void;
}

function baseAlert(): AlertHost | undefined {
  const base = RUZoz.shared.baseContext as Partial<AlertHost> | undefined;
  return typeof base?.showAlert === "function" ? (base as AlertHost) : undefined;
}

let pending: Pending | undefined;
const listeners = new Set<() => void>();
export function changed(next: Pending | undefined) {
  pending = next;
  for (const listener of [...listeners]) listener();
}

/** Asks `content`; `onOk` runs only on "确定". */
export function showConfirm(content: string, onOk: () => void, title?: string): void {
  const base = baseAlert();
  if (base) {
    base.showAlert({ content, title, onOk });
    return;
  }
  changed({ content, title, onOk });
}

export function pendingConfirm(): Pending | undefined {
  return pending;
}

export function subscribeConfirm(listener: () => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}
