// Pickers: choose conversations (forwarding, sharing) or contacts.

export { ConversationSelect } from "./ConversationSelect";
export { PageContactsSelect as ContactsSelect } from "./ContactsSelect.page";
export type { ConversationSource } from "./conversation_source.page";
export type { PageContactsSelectProps as ContactsSelectProps } from "./ContactsSelect.page";
export type { FinishButtonContext } from "./ContactsSelect";
export { UserSelect } from "./UserSelect";
export type { UserSelectProps } from "./UserSelect";

export { pickConversations, type ConversationPickOptions } from "./pick_conversations.page";
