// The toolbar row: whatever the chat-toolbar registry holds for this conversation, in order.

import { Fragment, type ReactNode } from "react";

export function ChatToolbars({ items }: { items: readonly ReactNode[] }): ReactNode {
  return (
    <div data-testid="chat-toolbars" className="flex items-center gap-1">
      {items.map((item, i) => (
        <Fragment key={i}>{item}</Fragment>
      ))}
    </div>
  );
}
