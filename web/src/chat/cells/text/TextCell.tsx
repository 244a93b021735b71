// A text message: the quoted reply, then the text drawn from its parts (mentions, emoji, links)
// as plain text — markup is never interpreted — followed by the trail.

import { PartType, type Part } from "../../../data/text_parts";
import type { MessageWrap } from "../../../data/message_wrap";
import { PersonAvatar } from "../frame/PersonAvatar";
import type { CellContext } from "../cell_context";
import { MessageBase } from "../frame/MessageBase";
import { MessageTrail } from "../frame/MessageTrail";
import { safeLinkHref } from "../links/safe_links";

function PartView({ part, context }: { part: Part; context: CellContext }) {
  switch (part.type) {
    case PartType.mention: {
      const uid = part.data?.uid;
      return (
        <span
          className={`underline ${uid ? "cursor-pointer" : ""}`}
          onClick={uid ? () => context.showUser(uid) : undefined}
        >
          {part.text}
        </span>
      );
    }
    case PartType.emoji:
      return <span style={{ fontSize: "1.1em" }}>{part.text}</span>;
    case PartType.link: {
      const href = safeLinkHref(part.text);
      if (!href) return <>{part.text}</>;
      return (
        <a
          href={href}
          className="underline"
          onClick={(e) => {
            e.preventDefault();
            context.openExternal(href);
          }}
        >
          {part.text}
        </a>
      );
    }
    default:
      return <span className="whitespace-pre-wrap">{part.text}</span>;
  }
}

export function TextCell({ message, context }: { message: MessageWrap; context: CellContext }) {
  const reply = message.content.reply;
  return (
    <MessageBase message={message} context={context}>
      {reply && (
        <button
          type="button"
          className="mb-1 flex w-full flex-col border-l-2 border-current pl-2 text-left text-xs opacity-80"
          onClick={() => context.locateMessage(reply.messageSeq)}
        >
          <span className="flex items-center gap-1">
            <PersonAvatar uid={reply.fromUID} size={12} />
            {reply.fromName}
          </span>
          <span className="truncate">{message.carriedDigest(reply.content)}</span>
        </button>
      )}
      <span className="leading-relaxed">
        {message.parts.map((part, i) => (
          <PartView key={i} part={part} context={context} />
        ))}
        <MessageTrail message={message} />
      </span>
    </MessageBase>
  );
}
