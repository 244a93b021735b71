// The scrolling list of conversations with its row menu. It re-renders when a row's channel
// information, the information of a person its digest names (a group row's last sender, a
// revoke's revoker) or a row's typer changes. When it mounts and whenever a new list is loaded it
// asks for the information of every row (what is kept may be old: a mute or a pin set on another
// device; the request queue drops repeats); in between, for each row it has none for.

import { useCallback, useEffect, useLayoutEffect, useRef, useState, type MouseEvent } from "react";
import type { ChannelRef } from "../core/im_link";
import type { ConversationWrap } from "../data/conversation_wrap";
import type { Channel } from "../im/model/channel";
import { ConversationItem } from "./ConversationItem";
import { ROW_HEIGHT, visibleRange } from "./visible_range";
import { ConversationMenu, type MenuTarget } from "./ConversationMenu";
import { channelInfoKey, namedTitles, namesPerson, type DigestDeps } from "./digest";
import { CONVERSATION_LIST_ID } from "./chat_vm";
import type { RowActions } from "./row_actions";

export interface ListWatch {
  /** Channel information arrived; returns the function that stops listening. */
  onChannelInfo(listener: (channel: Channel) => void): () => void;
  onTyping(listener: (channel: Channel) => void): () => void;
  typingName(channel: Channel): string | undefined;
}

export interface ConversationListProps {
  conversations: ConversationWrap[];
  /** Changes with each list loaded (not with a row's update). */
  listVersion?: number;
  select: ChannelRef | undefined;
  onClick(wrap: ConversationWrap): void;
  onClearMessages(channel: Channel): void;
  digestDeps: DigestDeps;
  watch: ListWatch;
  actions: RowActions;
  /** Called on every row render (benchmarks and tests). */
  onRowRender?: (wrap: ConversationWrap) => void;
}

function sameChannel(a: ChannelRef | undefined, b: Channel): boolean {
  return !!a && a.channelID === b.channelID && a.channelType === b.channelType;
}

export function ConversationList({
  conversations,
  listVersion = 0,
  select,
  onClick,
  onClearMessages,
  digestDeps,
  watch,
  actions,
  onRowRender,
}: ConversationListProps) {
  const [, setTick] = useState(0);
  const [menu, setMenu] = useState<MenuTarget | undefined>(undefined);
  const scroller = useRef<HTMLDivElement>(null);
  const [view, setView] = useState({ top: 0, height: 0 });

  useLayoutEffect(() => {
    const el = scroller.current;
    if (!el) return;
    const measure = () => setView({ top: el.scrollTop, height: el.clientHeight });
    measure();
    if (typeof ResizeObserver === "undefined") return;
    const observer = new ResizeObserver(measure);
    observer.observe(el);
    return () => observer.disconnect();
  }, []);

  useEffect(() => {
    // a row draws its channel's information and the names of the people its digest names
    const hasRow = (channel: Channel) =>
      conversations.some((w) => w.channel.isEqual(channel) || namesPerson(w, channel));
    const rerender = (channel: Channel) => {
      if (hasRow(channel)) setTick((t) => t + 1);
    };
    const stopInfo = watch.onChannelInfo(rerender);
    const stopTyping = watch.onTyping(rerender);
    return () => {
      stopInfo();
      stopTyping();
    };
  }, [conversations, watch]);

  const askedForList = useRef<number | undefined>(undefined);
  useEffect(() => {
    const everyRow = askedForList.current !== listVersion;
    askedForList.current = listVersion;
    for (const wrap of conversations) {
      if (everyRow || !wrap.channelInfo) digestDeps.requestChannelInfo(wrap.channel);
    }
  }, [conversations, listVersion, digestDeps]);

  const closeMenu = useCallback(() => setMenu(undefined), []);
  const openMenu = useCallback((wrap: ConversationWrap, event: MouseEvent) => {
    setMenu({ wrap, x: event.clientX, y: event.clientY });
  }, []);

  // Before layout (and where there is none) the window's height stands in for the list's.
  const viewHeight = view.height || (typeof window === "undefined" ? 800 : window.innerHeight);
  const { first, last } = visibleRange(conversations.length, view.top, viewHeight);

  return (
    <>
      <div
        ref={scroller}
        id={CONVERSATION_LIST_ID}
        data-testid="conversation-list"
        className="min-h-0 flex-1 overflow-y-auto"
        onScroll={(event) => {
          const top = event.currentTarget.scrollTop;
          setView((v) => (v.top === top ? v : { ...v, top }));
        }}
      >
        <ul
          role="listbox"
          aria-label="会话"
          style={{
            paddingTop: first * ROW_HEIGHT,
            paddingBottom: (conversations.length - last) * ROW_HEIGHT,
          }}
        >
          {conversations.slice(first, last).map((wrap) => (
            <ConversationItem
              key={wrap.channel.getChannelKey()}
              conversationWrap={wrap}
              selected={sameChannel(select, wrap.channel)}
              channelInfoKey={channelInfoKey(wrap.channelInfo)}
              namedTitles={namedTitles(wrap, digestDeps)}
              typingName={watch.typingName(wrap.channel)}
              digestDeps={digestDeps}
              onClick={onClick}
              onContextMenu={openMenu}
              onRender={onRowRender}
            />
          ))}
        </ul>
      </div>
      {menu && (
        <ConversationMenu
          target={menu}
          actions={actions}
          onClearMessages={onClearMessages}
          onClose={closeMenu}
        />
      )}
    </>
  );
}
