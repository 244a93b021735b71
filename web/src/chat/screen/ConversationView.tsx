// The right-hand screen of one open conversation: the selection bar, the message list, the
// reply bar, the input with its toolbar row (after the first rows are painted, a placeholder of
// its size before) and the two pop-up menus, over the screen object
// (`ConversationScreen`) that holds the view-model and every rule.
// `PageConversation` (Conversation.page.tsx) draws it over the page's services.

import {
  useCallback,
  useEffect,
  useMemo,
  useRef,
  useState,
  type ComponentType,
  type ReactNode,
} from "react";
import type { Channel } from "../../im/model/channel";
import type { MessageWrap } from "../../data/message_wrap";
import { useProviderListener } from "../../data/use_provider_listener";
import type { CellProps } from "../cells/cell_factory";
import { ChatToolbars, MessageInput, MessageInputPlaceholder } from "../input";
import { MessageList } from "../list/MessageList";
import type { ChatScrollerHandle } from "../list/ChatScroller";
import { AvatarMenu, MessageMenu } from "../menus";
import { ReplyBar } from "../reply";
import { SelectionBar } from "../selection";
import type { ConversationContext, MessageInputContext } from "./conversation_context";
import type { ConversationScreen, ScreenUI } from "./conversation_screen";
import { pageFrameTimers, showAfterFirstRows } from "./after_first_rows";
import { isFileDrag } from "./screen_logic";

export interface ConversationViewProps {
  create(): ConversationScreen;
  cellFor(message: MessageWrap): ComponentType<CellProps> | undefined;
  ui: ScreenUI;
  onContext?(conversation: ConversationContext): void;
  /** The bar of the channel's pinned messages, when a module offers one. */
  pinnedBar?(channel: Channel, locate: (messageSeq: number) => void): ReactNode;
}

/** The screen over a screen object (the page's, or one over fakes in tests). */
export function ConversationView({
  create,
  cellFor,
  ui,
  onContext,
  pinnedBar,
}: ConversationViewProps) {
  // the first page is asked for as soon as the screen is in the document
  const screen = useProviderListener(create, { mountBeforePaint: true });
  const vm = screen.vm();
  screen.setUI(ui);
  const reported = useRef(false);
  useEffect(() => {
    if (reported.current) return;
    reported.current = true;
    onContext?.(screen);
  });
  const scrollerRef = useCallback(
    (handle: ChatScrollerHandle | null) => screen.setScroller(handle),
    [screen],
  );
  const onInput = useCallback((input: MessageInputContext) => screen.setInput(input), [screen]);
  const onSend = useCallback(
    (text: string, mention?: { all: boolean; uids: string[] }) =>
      void screen.sendFromInput({ text, mention }),
    [screen],
  );
  // the input and its toolbar row come after the first rows are painted
  const [inputShown, setInputShown] = useState(false);
  const firstPageIn = vm.firstPageLoaded;
  useEffect(() => {
    if (inputShown) return;
    return showAfterFirstRows(firstPageIn, pageFrameTimers, () => setInputShown(true));
  }, [inputShown, firstPageIn]);
  // the toolbar buttons act on the screen and keep their own state
  const toolbar = useMemo(() => <ChatToolbars context={screen} />, [screen]);
  const anchor = screen.initialAnchor();
  const reply = vm.currentReplyMessage;
  const selfUid = screen.selfUid();
  const members = vm.subscribers
    .filter((s) => s.uid !== selfUid)
    .map((s) => ({ uid: s.uid, name: s.remark || s.name }));

  return (
    <div
      className="flex h-full min-h-0 flex-col bg-[var(--vn-bg-secondary)]"
      data-testid="conversation"
      data-channel={`${screen.channel().channelType}_${screen.channel().channelID}`}
      onDragEnter={(e) => {
        if (!isFileDrag(e.dataTransfer.types)) return;
        e.preventDefault();
        screen.setDragEnter(true);
      }}
      onDragOver={(e) => {
        if (isFileDrag(e.dataTransfer.types)) e.preventDefault();
      }}
    >
      {vm.editOn && <SelectionBar context={screen} />}
      {pinnedBar?.(screen.channel(), (seq) => screen.locateMessage(seq))}
      <MessageList
        context={screen}
        scrollerRef={scrollerRef}
        messageContainerId={vm.messageContainerId}
        messages={vm.messages}
        loading={vm.loading}
        unreadCount={vm.unreadCount}
        reminders={screen.openReminders()}
        fileDragEnter={vm.fileDragEnter}
        channelTitle={screen.channelTitle()}
        editOn={vm.editOn}
        initialAnchorKey={anchor?.key}
        initialAnchorAlign={anchor?.align}
        historySplitAfterKey={vm.historySplitAfterKey}
        unreadDividerBeforeKey={vm.unreadDividerBeforeKey}
        showJumpBack={(vm.jumpBackSeq ?? 0) > 0}
        topReadOn={vm.topReadOn}
        cellFor={cellFor}
        onRemindEnd={(message) => {
          (message as { locateRemind?: boolean }).locateRemind = false;
          screen.notifyListener();
        }}
        onJumpBack={() => void vm.jumpBack()}
        onAtBottomChange={(atBottom) => screen.onAtBottomChange(atBottom)}
        onVisibleRangeChange={(start, end) => screen.onVisibleRangeChange(start, end)}
        onStartReached={() => screen.onStartReached()}
        onEndReached={() => screen.onEndReached()}
        onScrollToBottom={() => screen.onScrollToBottom()}
        onReminder={(reminder) => screen.onReminder(reminder)}
        onDragEnd={() => screen.setDragEnter(false)}
        onDropFile={(file) => screen.dropFile(file)}
      />
      {reply && <ReplyBar context={screen} message={reply} onClose={() => screen.closeReply()} />}
      {inputShown ? (
        <MessageInput members={members} toolbar={toolbar} onContext={onInput} onSend={onSend} />
      ) : (
        <MessageInputPlaceholder />
      )}
      {screen.messageMenu && (
        <MessageMenu
          context={screen}
          message={screen.messageMenu.message}
          anchor={screen.messageMenu.at}
          onClose={() => screen.hideContextMenus()}
        />
      )}
      {screen.avatarMenu && (
        <AvatarMenu
          context={screen}
          uid={screen.avatarMenu.uid}
          anchor={screen.avatarMenu.at}
          onClose={() => screen.hideAvatarMenu()}
        />
      )}
    </div>
  );
}
