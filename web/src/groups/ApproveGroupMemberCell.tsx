// The message that asks managers to approve a member: the notice's text and "去审核", which asks
// the service for the approval page.

import type { MessageWrap } from "../data/message_wrap";
import { SystemContent } from "../im/model/contents/basic";
import { openApproval } from "./approval";

export function ApproveGroupMemberCell({ message }: { message: MessageWrap }) {
  const content = message.content;
  const text = content instanceof SystemContent ? content.displayText : content.conversationDigest;
  return (
    <div className="flex justify-center px-6 py-1.5" data-testid="approve-member-cell">
      <span className="line-clamp-2 max-w-[80%] rounded-md bg-[var(--vn-bg-tertiary)] px-2 py-0.5 text-center text-xs text-[var(--vn-text-secondary)]">
        {text}
        <button
          type="button"
          onClick={() => void openApproval(message)}
          className="ml-1 text-[var(--vn-theme)] outline-none hover:underline focus-visible:underline"
        >
          去审核
        </button>
      </span>
    </div>
  );
}
