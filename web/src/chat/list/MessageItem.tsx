// One row of the message list: the message's cell, keyed by its `clientMsgNo`, flashing while it
// was just jumped to. Rows re-render only when what they show changed; the view-model replaces a
// changed wrap by a copy so that a new object reaches its row.

import { memo, type ComponentType } from "react";
import "./message_list.css";

export interface ItemMessage {
  readonly clientMsgNo: string;
  readonly status: number;
  readonly remoteExtra: { readed: boolean };
  checked?: boolean;
  locateRemind?: boolean;
}

export interface CellProps<W, C> {
  message: W;
  context: C;
}

export interface MessageItemProps<W extends ItemMessage, C> {
  message: W;
  context: C;
  isLast: boolean;
  editOn: boolean;
  checked: boolean;
  locateRemind: boolean;
  cell: ComponentType<CellProps<W, C>> | undefined;
  /** The flash animation ended: the message's `locateRemind` is cleared. */
  onRemindEnd(message: W): void;
}

function MessageItemView<W extends ItemMessage, C>(props: MessageItemProps<W, C>) {
  const { message, context, isLast, locateRemind, cell: Cell } = props;
  return (
    <div
      id={message.clientMsgNo}
      className={locateRemind ? "vn-message-item-reminder" : undefined}
      style={isLast ? { marginBottom: 15 } : undefined}
      onAnimationEnd={locateRemind ? () => props.onRemindEnd(message) : undefined}
    >
      {Cell ? <Cell message={message} context={context} /> : <div style={{ height: 1 }} />}
    </div>
  );
}

function sameRow<W extends ItemMessage, C>(
  a: MessageItemProps<W, C>,
  b: MessageItemProps<W, C>,
): boolean {
  return (
    a.message === b.message &&
    a.message.clientMsgNo === b.message.clientMsgNo &&
    a.checked === b.checked &&
    a.locateRemind === b.locateRemind &&
    a.message.remoteExtra.readed === b.message.remoteExtra.readed &&
    a.message.status === b.message.status &&
    a.isLast === b.isLast &&
    a.editOn === b.editOn
  );
}

export const MessageItem = memo(MessageItemView, sameRow) as typeof MessageItemView;
