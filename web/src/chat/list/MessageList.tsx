// The scrolling middle of the conversation screen: the view-model's window as rows with their
// dividers, the floating day pill, the floating buttons and the file-drop overlay.

import { useEffect, useRef, useState, type ComponentType, type Ref } from "react";
import { dayKeyOf } from "../../data/message_wrap";
import { Spinner } from "../../ui/Spinner";
import { ChatScroller, type ChatScrollerHandle } from "./ChatScroller";
import { ConversationPositionView } from "./ConversationPositionView";
import { DateDivider, HistoryDivider, UnreadDivider } from "./Dividers";
import { FloatingDate, type FloatingDateState } from "./floating_date";
import { MessageItem, type CellProps, type ItemMessage } from "./MessageItem";
import { dropOverlayText, messageRows, type MessageRow, type ReminderLike } from "./row_plan";
import type { Align } from "./scroll_logic";

export interface ListMessage extends ItemMessage {
  readonly timestamp: number;
}

export interface MessageListProps<W extends ListMessage, C, R extends ReminderLike> {
  context: C;
  scrollerRef?: Ref<ChatScrollerHandle>;
  messageContainerId: string;
  messages: readonly W[];
  loading: boolean;
  unreadCount: number;
  reminders: readonly R[];
  fileDragEnter: boolean;
  channelTitle: string;
  editOn: boolean;
  initialAnchorKey?: string;
  initialAnchorAlign?: Align;
  historySplitAfterKey?: string;
  unreadDividerBeforeKey?: string;
  showJumpBack: boolean;
  /** Each new value has the list watch its top again (an older read that stopped short). */
  topReadOn?: number;
  /** The cell of a message (revoked, burnt or by type); none draws an empty 1 px row. */
  cellFor(message: W): ComponentType<CellProps<W, C>> | undefined;
  onRemindEnd(message: W): void;
  onJumpBack(): void;
  onAtBottomChange?(atBottom: boolean): void;
  onVisibleRangeChange?(startIndex: number, endIndex: number): void;
  onStartReached?(): void;
  onEndReached?(): void;
  onScrollToBottom(): Promise<void> | void;
  onReminder(reminder: R): Promise<void> | void;
  onDragEnd(): void;
  onDropFile(file: File): void;
}

export function MessageList<W extends ListMessage, C, R extends ReminderLike>(
  props: MessageListProps<W, C, R>,
) {
  const {
    context,
    scrollerRef,
    messageContainerId,
    messages,
    loading,
    unreadCount,
    reminders,
    fileDragEnter,
    channelTitle,
    editOn,
    initialAnchorKey,
    initialAnchorAlign,
    historySplitAfterKey,
    unreadDividerBeforeKey,
    showJumpBack,
    topReadOn,
    cellFor,
    onRemindEnd,
    onJumpBack,
    onAtBottomChange,
    onVisibleRangeChange,
    onStartReached,
    onEndReached,
    onScrollToBottom,
    onReminder,
    onDragEnd,
    onDropFile,
  } = props;
  const rows = messageRows(messages, unreadDividerBeforeKey, historySplitAfterKey);
  const [atBottom, setAtBottom] = useState(true);
  const [floating, setFloating] = useState<FloatingDateState>({ text: "", visible: false });
  const floatingDate = useRef<FloatingDate | null>(null);
  useEffect(() => {
    const date = new FloatingDate(setFloating);
    floatingDate.current = date;
    return () => date.dispose();
  }, []);

  const renderRow = (row: MessageRow<W>) => (
    <>
      {row.dateDivider !== undefined && <DateDivider dayKey={row.dateDivider} />}
      {row.unreadDividerBefore && <UnreadDivider />}
      <MessageItem
        message={row.message}
        context={context}
        isLast={row.isLast}
        editOn={editOn}
        checked={!!row.message.checked}
        locateRemind={!!row.message.locateRemind}
        cell={cellFor(row.message)}
        onRemindEnd={onRemindEnd}
      />
      {row.historyDividerAfter && <HistoryDivider />}
    </>
  );

  return (
    <div className="relative flex min-h-0 flex-1 flex-col bg-[var(--vn-bg-secondary)]">
      <ChatScroller
        ref={scrollerRef}
        className="min-h-0 flex-1"
        containerId={messageContainerId}
        items={rows}
        itemKey={(row) => row.key}
        renderItem={renderRow}
        header={
          loading ? (
            <div className="flex justify-center py-2">
              <Spinner size={20} />
            </div>
          ) : undefined
        }
        footer={<div style={{ height: 12 }} />}
        initialAnchorKey={initialAnchorKey}
        initialAnchorAlign={initialAnchorAlign}
        rewatchStart={topReadOn}
        onAtBottomChange={(value) => {
          setAtBottom(value);
          onAtBottomChange?.(value);
        }}
        onVisibleRangeChange={(start, end) => {
          const first = messages[start];
          floatingDate.current?.show(first ? dayKeyOf(first.timestamp) : undefined);
          onVisibleRangeChange?.(start, end);
        }}
        onReachStart={onStartReached}
        onReachEnd={onEndReached}
      />
      <div
        aria-hidden
        className={`pointer-events-none absolute top-2 left-1/2 -translate-x-1/2 rounded-full bg-[var(--vn-bg-tertiary)] px-3 py-0.5 text-xs text-[var(--vn-text-secondary)] shadow-sm transition-opacity duration-300 ${
          floating.visible ? "opacity-100" : "opacity-0"
        }`}
      >
        {floating.text}
      </div>
      <ConversationPositionView
        reminders={reminders}
        onReminder={onReminder}
        showJumpBack={showJumpBack}
        onJumpBack={onJumpBack}
        showScrollToBottom={!atBottom}
        unreadCount={unreadCount}
        onScrollToBottom={onScrollToBottom}
      />
      {fileDragEnter && (
        <div
          className="absolute inset-0 flex items-center justify-center bg-[var(--vn-overlay)] text-lg text-[var(--vn-text)]"
          onDragOver={(e) => e.preventDefault()}
          onDragLeave={() => onDragEnd()}
          onDrop={(e) => {
            e.preventDefault();
            onDragEnd();
            const file = e.dataTransfer.files[0];
            if (file) onDropFile(file);
          }}
        >
          {dropOverlayText(channelTitle)}
        </div>
      )}
    </div>
  );
}
