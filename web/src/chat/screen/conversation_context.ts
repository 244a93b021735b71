// The open conversation as the cells, toolbars, menus and the input act on it. The screen
// object implements it; everything drawn inside the conversation receives it.

import type { Channel } from "../../im/model/channel";
import type { Message } from "../../im/model/message";
import type { MessageContent } from "../../im/model/message_content";
import type { MessageWrap } from "../../data/message_wrap";
import type { CellContext } from "../cells/cell_context";
import type { ConversationVM } from "../view_model/conversation_vm";

/** A person picked in the input's mention list. */
export interface MentionPick {
  uid: string;
  name: string;
}

/** What the input gives the screen when the user sends: the text and who was mentioned. */
export interface InputSubmission {
  text: string;
  /** Absent when nobody was mentioned; `all` when "所有人" was chosen. */
  mention?: { all: boolean; uids: string[] };
}

/** The message input, as the screen and the toolbars reach it. */
export interface MessageInputContext {
  insertText(text: string): void;
  addMention(uid: string, name: string): void;
  focus(): void;
  text(): string;
}

/** A toolbar that takes dropped or pasted files (the image toolbar's send preview). */
export type DragFileCallback = (files: File[]) => void;

export interface ConversationContext extends CellContext {
  channel(): Channel;
  /** The view-model of the open conversation. */
  vm(): ConversationVM<MessageWrap>;
  sendMessage(content: MessageContent, channel?: Channel): Promise<Message>;
  fowardMessageUI(message: MessageWrap): void;
  scrollToBottom(animated?: boolean): void;
  insertText(text: string): void;
  setEditOn(on: boolean): void;
  deleteMessages(messages: MessageWrap[]): Promise<void>;
  deleteMessagesFromLocal(messages: MessageWrap[]): Promise<void>;
  revokeMessage(message: MessageWrap): Promise<void>;
  /** 1 is a reply. */
  reply(message: MessageWrap, type: number): void;
  setDragFileCallback(callback: DragFileCallback | undefined): void;
  hideContextMenus(): void;
  /** The input; what is asked of it before it has mounted waits for it. */
  messageInputContext(): MessageInputContext;
}
