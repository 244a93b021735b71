// The screen of one open conversation, as the layout places it: over the page's services.

export type { ConversationContext } from "./conversation_context";
export {
  PageConversation as Conversation,
  type PageConversationProps as ConversationProps,
} from "./Conversation.page";
export { ConversationView, type ConversationViewProps } from "./ConversationView";
