// The message input at the bottom of a conversation, with its toolbar row: as the screen places
// them, over the page's avatars and chat-toolbar registry.

export { type InputMember, MessageInputPlaceholder } from "./MessageInput";
export {
  PageMessageInput as MessageInput,
  type PageMessageInputProps as MessageInputProps,
} from "./MessageInput.page";
export { PageChatToolbars as ChatToolbars } from "./ChatToolbars.page";
