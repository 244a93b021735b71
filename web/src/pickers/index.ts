// Pickers: choose conversations (forwarding, sharing) or contacts.

export { ConversationSelect } from "./ConversationSelect";
export { ContactsSelect } from "./ContactsSelect";
export type { ConversationSource } from "./conversation_source.page";

export { pickConversations, type ConversationPickOptions } from "./pick_conversations.page";
