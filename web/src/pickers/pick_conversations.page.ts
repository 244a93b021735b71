// Choosing conversations in the base context's picker (forwarding, sharing).

import { RUZoz } from "../core/ruzoz";
import type { Channel } from "../im/model/channel";

export interface ConversationPickOptions {
  title?: string;
}

/** The chosen conversations in the base context's picker; empty when the user cancelled. */
export function pickConversations(options: ConversationPickOptions = {}): Promise<Channel[]> {
  const base = RUZoz.shared.baseContext;
  if (!base) return Promise.resolve([]);
  return new Promise<Channel[]>((resolve) => base.showConversationSelect(resolve, options.title));
}
