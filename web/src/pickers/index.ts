// Pickers: choose conversations (forwarding, sharing) or contacts.

export { ConversationSelect } from "./ConversationSelect";
export { ContactsSelect } from "./ContactsSelect";
export type { ConversationSource } from "./conversation_source.page";
export type { ContactsSelectProps, FinishButtonContext } from "./ContactsSelect";
export { UserSelect } from "./UserSelect";
export type { UserSelectProps } from "./UserSelect";

export { pickConversations, type ConversationPickOptions } from "./pick_conversations.page";
