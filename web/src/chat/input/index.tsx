// The message input at the bottom of a conversation, with its toolbar row.
// A plain text box until the full input (mentions, emoji, hot keys) lands here.

import { useEffect, useRef, useState, type ReactNode } from "react";
import type { ConversationContext, MessageInputContext } from "../screen/conversation_context";

export interface InputMember {
  uid: string;
  name: string;
}

export interface MessageInputProps {
  /** The conversation's members without the signed-in user. */
  members: InputMember[];
  /** The rendered toolbar row. */
  toolbar: ReactNode;
  onContext(input: MessageInputContext): void;
  onSend(text: string, mention?: { all: boolean; uids: string[] }): void;
}

export function MessageInput({ toolbar, onContext, onSend }: MessageInputProps) {
  const [text, setText] = useState("");
  const box = useRef<HTMLTextAreaElement>(null);
  const current = useRef(text);
  useEffect(() => {
    current.current = text;
  }, [text]);
  useEffect(() => {
    onContext({
      insertText: (more) => setText((t) => t + more),
      addMention: (_uid, name) => setText((t) => `${t}@${name} `),
      focus: () => box.current?.focus(),
      text: () => current.current,
    });
  }, [onContext]);
  return (
    <div data-testid="message-input">
      {toolbar}
      <textarea
        ref={box}
        value={text}
        onChange={(e) => setText(e.target.value)}
        onKeyDown={(e) => {
          if (e.key === "Enter" && !e.ctrlKey && text.trim() !== "") {
            e.preventDefault();
            onSend(text);
            setText("");
          }
        }}
      />
    </div>
  );
}

/** The toolbar row: whatever the chat-toolbar registry holds for this conversation. */
export function ChatToolbars(_props: { context: ConversationContext }): ReactNode {
  return null;
}
