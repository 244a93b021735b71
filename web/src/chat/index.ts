// The conversation feature as other features see it: the open conversation's context, which the
// toolbars and the settings panel act on.

export type {
  ConversationContext,
  DragFileCallback,
  InputSubmission,
  MentionPick,
  MessageInputContext,
} from "./screen/conversation_context";

// Opening a conversation: its newest stored page is read while the screen is drawn.
export { readAheadConversation } from "./screen/read_ahead.page";

// The frame other features draw their message cells in (red envelopes, files ...).
export type { CellContext } from "./cells/cell_context";
export type { CellProps } from "./cells/cell_factory";
export { MessageBase } from "./cells/frame/MessageBase";
export { MessageTrail } from "./cells/frame/MessageTrail";
