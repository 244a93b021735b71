// Pickers: choose conversations (forwarding, sharing) or contacts.

import { RUZoz } from "../core/ruzoz";
import type { Channel } from "../im/model/channel";

export { ConversationSelect } from "./ConversationSelect";
export { ContactsSelect } from "./ContactsSelect";
export type { ConversationSource } from "./conversation_source.page";

export interface ConversationPickOptions {
  title?: string;
}

/** The chosen conversations in the base context's picker; empty when the user cancelled. */
export function pickConversations(options: ConversationPickOptions = {}): Promise<Channel[]> {
  const base = RUZoz.shared.baseContext;
  if (!base) return Promise.resolve([]);
  return new Promise<Channel[]>((resolve) => base.showConversationSelect(resolve, options.title));
}
