// The typing pseudo-message: the typer's frame holding three beating dots.

import type { MessageWrap } from "../../data/message_wrap";
import type { CellContext } from "../cells/cell_context";
import { MessageBase } from "../cells/frame/MessageBase";

export function TypingCell({ message, context }: { message: MessageWrap; context: CellContext }) {
  return (
    <MessageBase message={message} context={context}>
      <span
        className="flex items-center"
        style={{ height: 18 }}
        role="status"
        aria-label="正在输入"
      >
        {[0, 1, 2].map((i) => (
          <span
            key={i}
            className="animate-bounce rounded-full bg-[var(--vn-theme)]"
            style={{ width: 8, height: 8, margin: 4, animationDelay: `${i * 0.15}s` }}
          />
        ))}
      </span>
    </MessageBase>
  );
}
