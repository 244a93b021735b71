// One row of the message list: the message's cell, keyed by its `clientMsgNo`, flashing while it
// was just jumped to. Rows re-render only when what they show changed; the view-model replaces a
// changed wrap by a copy so that a new object reaches its row.

import { Component, memo, type ComponentType, type ReactNode } from "react";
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

/** Benchmarks count row renders by setting `__vnRowRenders` on the page to a number. */
function countRowRender(): void {
  const probe = globalThis as { __vnRowRenders?: unknown };
  if (typeof probe.__vnRowRenders === "number") probe.__vnRowRenders += 1;
}

function MessageItemView<W extends ItemMessage, C>(props: MessageItemProps<W, C>) {
  const { message, context, isLast, locateRemind, cell: Cell } = props;
  countRowRender();
  return (
    <div
      id={message.clientMsgNo}
      className={locateRemind ? "vn-message-item-reminder" : undefined}
      style={isLast ? { marginBottom: 15 } : undefined}
      onAnimationEnd={locateRemind ? () => props.onRemindEnd(message) : undefined}
    >
      {Cell ? (
        <CellBoundary>
          <Cell message={message} context={context} />
        </CellBoundary>
      ) : (
        <div style={{ height: 1 }} />
      )}
    </div>
  );
}

/** A cell that fails to draw leaves an empty row; the rest of the list stays. */
class CellBoundary extends Component<{ children: ReactNode }, { failed: boolean }> {
  override state = { failed: false };

  static getDerivedStateFromError(): { failed: boolean } {
    return { failed: true };
  }

  override componentDidCatch(error: unknown): void {
    console.error("【MessageItem】消息绘制失败", error);
  }

  override render(): ReactNode {
    return this.state.failed ? <div style={{ height: 1 }} /> : this.props.children;
  }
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
