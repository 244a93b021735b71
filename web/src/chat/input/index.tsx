// The message input at the bottom of a conversation, with its toolbar row.

export { MessageInput, type InputMember, type MessageInputProps } from "./MessageInput";
export { ChatToolbars } from "./ChatToolbars";
