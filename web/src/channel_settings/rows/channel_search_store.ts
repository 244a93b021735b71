// "查找聊天内容": the global search limited to one channel, in the base context's global modal
// when the page has one, else in the panels' own dialog (drawn by ChannelSearchHost).

import type { ReactNode } from "react";
import { RUZoz } from "../../core/ruzoz";
import type { Channel } from "../../im/model/channel";

interface GlobalModalHost {
  showGlobalModal(options: { body: ReactNode; onCancel?: () => void }): void;
  hideGlobalModal(): void;
}

let searching: Channel | undefined;
const listeners = new Set<() => void>();

function changed(next: Channel | undefined): void {
  searching = next;
  for (const listener of [...listeners]) listener();
}

export function searchingChannel(): Channel | undefined {
  return searching;
}

export function subscribeChannelSearch(listener: () => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

export function closeChannelSearch(): void {
  const base = RUZoz.shared.baseContext as Partial<GlobalModalHost> | undefined;
  base?.hideGlobalModal?.();
  changed(undefined);
}

/** Opens the search; `body` draws it for the base context's modal. */
export function openChannelSearch(channel: Channel, body: (close: () => void) => ReactNode): void {
  const base = RUZoz.shared.baseContext as Partial<GlobalModalHost> | undefined;
  if (typeof base?.showGlobalModal === "function") {
    base.showGlobalModal({ body: body(closeChannelSearch), onCancel: () => changed(undefined) });
    return;
  }
  changed(channel);
}
