// A name card: the person's avatar and name, the footer "个人名片" with the trail.

import type { Channel } from "../../../im/model/channel";
import { MessageCard } from "../../../im/model/contents/basic";
import type { MessageWrap } from "../../../data/message_wrap";
import { PersonAvatar } from "../frame/PersonAvatar";
import type { CellContext } from "../cell_context";
import { MessageBase } from "../frame/MessageBase";
import { MessageTrail } from "../frame/MessageTrail";

export function CardCell({
  message,
  context,
  openCard,
}: {
  message: MessageWrap;
  context: CellContext;
  /** Opens the person's user card from this conversation (its channel gives the group context). */
  openCard(uid: string, channel: Channel, vercode: string): void;
}) {
  const card = message.content instanceof MessageCard ? message.content : new MessageCard();
  return (
    <MessageBase message={message} context={context} hiddeBubble>
      <button
        type="button"
        onClick={() => openCard(card.uid, message.channel, card.vercode)}
        className="w-60 rounded-xl bg-[var(--vn-bg)] text-left text-[var(--vn-text)] shadow-sm"
      >
        <div className="flex items-center gap-3 p-3">
          <PersonAvatar uid={card.uid} size={48} />
          <span className="truncate text-sm font-medium">{card.name}</span>
        </div>
        <div className="flex items-center justify-between border-t border-[var(--vn-border)] px-3 py-1 text-xs text-[var(--vn-text-secondary)]">
          <span>个人名片</span>
          <MessageTrail message={message} />
        </div>
      </button>
    </MessageBase>
  );
}
