// Pickers: choose conversations (forwarding, sharing) or contacts.

import { RUZoz } from "../core/ruzoz";
import type { Channel } from "../im/model/channel";
import type { VnBaseContext } from "./base_context/VnBase";
import { standaloneBase } from "./base_context/standalone";

export { ConversationSelect } from "./ConversationSelect";
export { ContactsSelect } from "./ContactsSelect";

export interface ConversationPickOptions {
  title?: string;
}

function isBaseContext(value: unknown): value is VnBaseContext {
  return (
    typeof value === "object" &&
    value !== null &&
    typeof (value as VnBaseContext).showConversationSelect === "function"
  );
}

/** The chosen conversations; empty when the user cancelled. */
export function pickConversations(options: ConversationPickOptions = {}): Promise<Channel[]> {
  const shared = RUZoz.shared.baseContext;
  const base = isBaseContext(shared) ? Promise.resolve(shared) : standaloneBase();
  return base.then(
    (context) =>
      new Promise<Channel[]>((resolve) => {
        context.showConversationSelect(resolve, options.title);
      }),
  );
}
