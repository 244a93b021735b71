// Pickers: choose conversations (forwarding, sharing) or contacts.

import type { Channel } from "../im/model/channel";

export interface ConversationPickOptions {
  title?: string;
}

/** The chosen conversations; empty when the user cancelled. */
export function pickConversations(_options: ConversationPickOptions = {}): Promise<Channel[]> {
  return Promise.resolve([]);
}
