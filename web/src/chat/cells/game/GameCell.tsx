// A game message in a bubble: round notices, the countdown, orders and settlements, or the
// upgrade notice for an action this client does not know.

import { MessageGame } from "../../../im/model/contents/basic";
import type { MessageWrap } from "../../../data/message_wrap";
import type { CellContext } from "../cell_context";
import { MessageBase } from "../frame/MessageBase";
import { gameView } from "./game_texts";

export function GameCell({ message, context }: { message: MessageWrap; context: CellContext }) {
  const content = message.content;
  const view =
    content instanceof MessageGame
      ? gameView(content.action, content.data)
      : gameView("", undefined);
  return (
    <MessageBase message={message} context={context}>
      {view.kind === "upgrade" ? (
        <div className="text-sm">
          <div>{view.title}</div>
          <div className="text-xs opacity-70">{view.detail}</div>
        </div>
      ) : (
        <div className="text-sm">
          {view.lines.map((line, i) => (
            <div
              key={i}
              className={i === 0 ? "flex items-center gap-1.5 font-medium" : "opacity-80"}
            >
              {i === 0 && view.pulse && (
                <span className="h-2 w-2 animate-pulse rounded-full bg-[var(--vn-success)]" />
              )}
              {line}
            </div>
          ))}
          {view.rows.map((row, i) => (
            <div key={`r${i}`} className="flex gap-3 text-xs opacity-90">
              {row.map((cell, j) => (
                <span key={j}>{cell}</span>
              ))}
            </div>
          ))}
        </div>
      )}
    </MessageBase>
  );
}
