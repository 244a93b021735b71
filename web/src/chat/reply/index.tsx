// The bar above the input while a reply target is set: the author and the target's digest.

import { X } from "lucide-react";
import type { ReactNode } from "react";
import type { MessageWrap } from "../../data/message_wrap";
import type { ConversationContext } from "../screen/conversation_context";
import { replyAuthor } from "./reply_title";

export interface ReplyBarProps {
  context: ConversationContext;
  message: MessageWrap;
  onClose(): void;
}

export function ReplyBar({ message, onClose }: ReplyBarProps): ReactNode {
  return (
    <div
      data-testid="reply-bar"
      className="flex items-center gap-3 border-t border-[var(--vn-border)] bg-[var(--vn-bg-secondary)] px-4 py-2"
    >
      <div className="h-8 w-[3px] shrink-0 rounded-full bg-[var(--vn-theme)]" />
      <div className="min-w-0 flex-1">
        <div className="truncate text-xs font-medium text-[var(--vn-text)]">
          {replyAuthor(message)}
        </div>
        <div className="truncate text-xs text-[var(--vn-text-secondary)]">
          {message.shownDigest}
        </div>
      </div>
      <button
        type="button"
        aria-label="取消回复"
        onClick={onClose}
        className="inline-flex h-7 w-7 items-center justify-center rounded-full text-[var(--vn-text-secondary)] transition hover:bg-[var(--vn-hover)] hover:text-[var(--vn-text)] focus-visible:ring-2 focus-visible:ring-[var(--vn-theme)] focus-visible:outline-none"
      >
        <X size={16} />
      </button>
    </div>
  );
}
