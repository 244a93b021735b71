// The conversation feature as other features see it: the open conversation's context, which the
// toolbars and the settings panel act on.

export type {
  ConversationContext,
  DragFileCallback,
  InputSubmission,
  MentionPick,
  MessageInputContext,
} from "./screen/conversation_context";
