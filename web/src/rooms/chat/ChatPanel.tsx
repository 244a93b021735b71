// The room's chat: the first page and live messages of the room's channel, the game bubbles,
// sending with a local echo, the mute banner and the bet keyboard.

import { memo, useCallback, useEffect, useRef, useState } from "react";
import { Virtuoso, type VirtuosoHandle } from "react-virtuoso";
import type { Play } from "../game/plays";
import type { Message } from "../../im/model/message";
import { roomPort } from "../room_port.page";
import { useRoomCMD } from "../room/room_hooks";
import { BetKeyboard } from "./BetKeyboard";
import {
  acceptsLive,
  acceptsLoaded,
  appendNewest,
  isListed,
  localEcho,
  localEchoId,
  mergeLoaded,
  mergeNewer,
} from "./chat_list";
import {
  getUserName,
  sdkMessageToChatMsg,
  usersOf,
  type ChatLookup,
  type ChatMsg,
} from "./chat_message";
import { BottomFollower, SMOOTH_FOLLOW_MS, type FollowBehavior } from "./bottom_follower";
import { GameBubble } from "./GameBubble";
import { LiveBatch } from "./live_batch";
import { fetchMissingUserInfo, loadUserNameCache } from "./user_names";
import { armMuteLift, isMuted, isPermanent, muteBanner, muteEnd, PERMANENT_MUTE } from "./mute";

/** The first page of a room's chat: its newest messages. */
export const FIRST_PAGE_SIZE = 50;

const lookup: ChatLookup = {
  selfUid: () => roomPort().selfUid(),
  personTitle: (uid) => roomPort().personTitle(uid),
};

function useMute(roomId: string, initial: string | undefined, onMuted: () => void) {
  const [end, setEnd] = useState(() => muteEnd(initial));
  const [now, setNow] = useState(() => new Date());
  useEffect(() => (end ? armMuteLift(end, () => setEnd(undefined)) : undefined), [end]);
  const muted = isMuted(end, now);
  useEffect(() => {
    if (!muted) return;
    const id = setInterval(() => setNow(new Date()), 1000);
    return () => clearInterval(id);
  }, [muted]);
  useRoomCMD(roomId, (cmd, param) => {
    if (param.user_id !== roomPort().selfUid()) return;
    const reason = typeof param.reason === "string" ? param.reason : "";
    if (cmd === "memberMuted") {
      setEnd(muteEnd(typeof param.expires_at === "string" ? param.expires_at : PERMANENT_MUTE));
      setNow(new Date());
      onMuted();
      roomPort().toast("warning", reason ? `已被禁言：${reason}` : "你已被禁言");
    } else if (cmd === "memberUnmuted") {
      setEnd(undefined);
      roomPort().toast("success", "禁言已解除");
    }
  });
  return {
    muted: muted && !!end,
    banner: end && muted ? muteBanner(end, now) : "",
    permanent: !!end && isPermanent(end),
  };
}

// One message of the list. A new message renders its own row only: a row renders again when its
// message, its sender's name, the plays or the users' names it shows (infoVersion) change.
const ChatRow = memo(function ChatRow({
  msg,
  name,
  plays,
}: {
  msg: ChatMsg;
  name: string;
  plays: readonly Play[];
  /** Changes when users' names arrive, which the game bubbles' order tables show. */
  infoVersion: number;
}) {
  return (
    <div
      data-testid="chat-message"
      data-action={msg.gameAction}
      className={`flex gap-2 px-3 py-1.5 ${msg.isSelf ? "flex-row-reverse" : ""}`}
    >
      <span
        className="flex h-7 w-7 shrink-0 items-center justify-center rounded-full text-[12px] text-white"
        style={{ background: msg.avatarColor }}
      >
        {[...name][0] ?? "?"}
      </span>
      <div className={`flex min-w-0 flex-col ${msg.isSelf ? "items-end" : ""}`}>
        <div className="flex gap-2 text-[11px] text-[var(--vn-text-secondary)]">
          {!msg.isSelf && <span style={{ color: msg.avatarColor }}>{name}</span>}
          <span>{msg.time}</span>
        </div>
        <div
          data-testid="chat-bubble"
          className="max-w-full rounded-lg bg-[var(--vn-bg-secondary)] px-2 py-1 text-[12px] break-words"
        >
          {!msg.isSelf && msg.replyFromUid && (
            <div className="mb-1 border-l-2 border-[var(--vn-border)] pl-1 text-[11px] text-[var(--vn-text-secondary)]">
              {msg.replyFromName}: {msg.replyContent}
            </div>
          )}
          {msg.gameAction !== undefined ? (
            <GameBubble msg={msg} plays={plays} lookup={lookup} />
          ) : (
            msg.text
          )}
        </div>
      </div>
    </div>
  );
});

// The list's own props stay the same between renders: Virtuoso takes in every changed prop (a
// new scroller ref even subscribes its scroll listener again), so a batch of live messages
// changes its data alone.
const itemKey = (_: number, m: ChatMsg) => m.id;
const FROM_BOTTOM = { index: "LAST", align: "end" } as const;

export const ChatPanel = memo(function ChatPanel({
  roomId,
  plays,
  initialMutedUntil,
}: {
  roomId: string;
  plays: readonly Play[];
  initialMutedUntil: string | undefined;
}) {
  const [messages, setMessages] = useState<ChatMsg[]>([]);
  const [input, setInput] = useState("");
  const [keyboard, setKeyboard] = useState(false);
  const [infoVersion, setInfoVersion] = useState(0);
  const inputRef = useRef<HTMLInputElement>(null);
  const list = useRef<VirtuosoHandle>(null);
  const [follower] = useState(() => new BottomFollower());
  const [scroller, setScroller] = useState<HTMLElement | null>(null);
  const scrollerEl = useRef<HTMLElement | null>(null);
  const mute = useMute(roomId, initialMutedUntil, () => setKeyboard(false));
  // until the first page is in: the echo of each send made meanwhile, by the send's client
  // number (the page may hold the service's copy of it)
  const echoesBeforePage = useRef<Map<string, string>>(undefined);
  // the texts sent from this panel: each echo's id is its own
  const sends = useRef(0);

  useEffect(() => {
    let alive = true;
    const echoOf = new Map<string, string>();
    echoesBeforePage.current = echoOf;
    /** A page's messages as the chat keeps them, the users they name asked for. */
    const converted = (page: readonly Message[], accepts: (m: Message) => boolean) => {
      const self = roomPort().selfUid();
      const msgs = page.filter(accepts).flatMap((m) => sdkMessageToChatMsg(m, lookup) ?? []);
      fetchMissingUserInfo(msgs.flatMap(usersOf));
      return msgs.filter((m) => isListed(m, self));
    };
    // the newest sequence of the first page: the catch-up behind a stored page hands on what
    // came after it (in while the user was away); it answers after the page has been taken
    let loadedTop = 0;
    const onNewer = (page: Message[], leftOut: boolean) => {
      if (!alive) return;
      const self = roomPort().selfUid();
      const newer = converted(page, (m) => acceptsLoaded(m) && acceptsLive(m, roomId, self));
      setMessages((shown) => mergeNewer(shown, newer, loadedTop, leftOut));
    };
    void (async () => {
      await loadUserNameCache(roomId);
      try {
        const page = await roomPort().firstPage(roomId, FIRST_PAGE_SIZE, onNewer);
        loadedTop = page.reduce((top, m) => Math.max(top, m.messageSeq), 0);
        if (!alive) return;
        const loaded = converted(page, acceptsLoaded);
        setMessages((shown) => mergeLoaded(loaded, shown, echoOf));
      } catch (error) {
        console.warn("[ChatPanel] history", error);
      }
      if (echoesBeforePage.current === echoOf) echoesBeforePage.current = undefined;
    })();
    const live = new LiveBatch((batch) => setMessages((shown) => appendNewest(shown, batch)));
    const offMessages = roomPort().onMessage((message) => {
      const self = roomPort().selfUid();
      if (!acceptsLive(message, roomId, self)) return;
      const msg = sdkMessageToChatMsg(message, lookup);
      if (!msg) return;
      // what is never listed is not kept either: a busy round's settlements of other users'
      // bets would otherwise push every listed message out of the newest 200
      if (isListed(msg, self)) live.push(msg);
      fetchMissingUserInfo(usersOf(msg));
    });
    const offInfo = roomPort().onChannelInfo(() => setInfoVersion((n) => n + 1));
    return () => {
      alive = false;
      if (echoesBeforePage.current === echoOf) echoesBeforePage.current = undefined;
      live.cancel();
      offMessages();
      offInfo();
    };
  }, [roomId]);

  // every message kept is listed
  const listed = messages;
  const last = listed.at(-1);
  const overdue = useRef<ReturnType<typeof setTimeout>>(undefined);
  useEffect(() => () => clearTimeout(overdue.current), []);
  // At once to the scroller's own bottom: the list's scroll to its last row goes by the sizes
  // it has taken in, which can fall short of the rows it has drawn (then nothing moves and the
  // last row stays below the view).
  const toEnd = () => {
    const el = scrollerEl.current;
    if (el) el.scrollTop = el.scrollHeight;
  };
  const toBottom = (behavior: FollowBehavior | undefined) => {
    if (!behavior) return;
    clearTimeout(overdue.current);
    if (behavior === "auto") {
      toEnd();
      return;
    }
    list.current?.scrollToIndex({ index: "LAST", align: "end", behavior });
    overdue.current = setTimeout(() => {
      if (follower.overdue()) toEnd();
    }, SMOOTH_FOLLOW_MS);
  };
  useEffect(() => {
    if (last) toBottom(follower.lastChanged(last.isSelf));
    // eslint-disable-next-line react-hooks/exhaustive-deps -- follows the last message only
  }, [last]);
  useEffect(() => {
    if (!scroller) return;
    const onScroll = () => follower.scrolled(scroller);
    const onUser = () => follower.userScrolls();
    const inputs = ["wheel", "touchstart", "keydown", "mousedown"] as const;
    scroller.addEventListener("scroll", onScroll, { passive: true });
    for (const name of inputs) scroller.addEventListener(name, onUser, { passive: true });
    // the items growing once measured, and the view shrinking under the bet keyboard; the item
    // list's border box, as the rows not drawn are its padding (a new last row below the view)
    const sized =
      typeof ResizeObserver === "undefined"
        ? undefined
        : new ResizeObserver(() => toBottom(follower.resized(scroller)));
    sized?.observe(scroller);
    const items = scroller.querySelector('[data-testid="virtuoso-item-list"]');
    if (items) sized?.observe(items, { box: "border-box" });
    return () => {
      scroller.removeEventListener("scroll", onScroll);
      for (const name of inputs) scroller.removeEventListener(name, onUser);
      sized?.disconnect();
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps -- toBottom reads refs only
  }, [scroller, follower]);

  function send(raw: string, fromInput: boolean) {
    if (mute.muted) {
      roomPort().toast("warning", "你已被禁言，无法发送消息");
      return;
    }
    const text = raw.trim();
    if (!text) return;
    const port = roomPort();
    const now = new Date();
    sends.current += 1;
    const id = localEchoId(now, sends.current);
    setMessages((shown) =>
      appendNewest(shown, [
        localEcho(text, { uid: port.selfUid(), name: port.selfName() }, shown, now, id),
      ]),
    );
    const echoOf = echoesBeforePage.current;
    port.sendText(roomId, text).then(
      (sent) => {
        if (sent && echoOf) echoOf.set(sent.clientMsgNo, id);
      },
      (error: unknown) => console.error("[ChatPanel] send", error),
    );
    if (fromInput) setInput("");
  }

  const edit = (text: string) => {
    setInput(text);
    requestAnimationFrame(() => {
      const el = inputRef.current;
      if (!el) return;
      el.focus();
      el.setSelectionRange(text.length, text.length);
    });
  };

  const selfName = roomPort().selfName();
  const scrollerRef = useCallback((el: HTMLElement | Window | null) => {
    scrollerEl.current = el instanceof HTMLElement ? el : null;
    setScroller(scrollerEl.current);
  }, []);
  const itemContent = useCallback(
    (_: number, m: ChatMsg) => (
      <ChatRow
        msg={m}
        name={m.isSelf ? selfName || getUserName(m.uid, lookup) : getUserName(m.uid, lookup)}
        plays={plays}
        infoVersion={infoVersion}
      />
    ),
    [selfName, plays, infoVersion],
  );
  return (
    <section
      data-testid="room-chat"
      className="flex w-80 shrink-0 flex-col border-l border-[var(--vn-border)] bg-[var(--vn-bg)] text-[var(--vn-text)]"
    >
      <div className="px-3 py-2 text-[13px] font-medium">聊天</div>
      <div className="min-h-0 flex-1">
        {listed.length === 0 ? (
          <div className="p-4 text-center text-[12px] text-[var(--vn-text-secondary)]">
            暂无消息
          </div>
        ) : (
          <Virtuoso
            ref={list}
            data={listed}
            initialTopMostItemIndex={FROM_BOTTOM}
            scrollerRef={scrollerRef}
            computeItemKey={itemKey}
            itemContent={itemContent}
          />
        )}
      </div>
      {mute.muted ? (
        <div
          data-testid="mute-banner"
          className="border-t border-[var(--vn-border)] p-3 text-center text-[13px] text-[var(--vn-danger)]"
        >
          {mute.permanent ? "已被禁言（永久）" : mute.banner}
        </div>
      ) : (
        <>
          {keyboard && (
            <BetKeyboard
              plays={plays}
              text={input}
              onChange={edit}
              onSendWord={(w) => send(w, false)}
            />
          )}
          <div className="flex items-center gap-1 border-t border-[var(--vn-border)] p-2">
            <input
              ref={inputRef}
              data-testid="room-chat-input"
              value={input}
              placeholder="输入消息..."
              onChange={(e) => setInput(e.target.value)}
              onKeyDown={(e) => {
                if (e.key === "Enter" && !e.nativeEvent.isComposing) send(input, true);
              }}
              className="min-w-0 flex-1 rounded border border-[var(--vn-border)] bg-transparent px-2 py-1 text-[13px]"
            />
            <button
              type="button"
              title="快捷键盘"
              onClick={() => setKeyboard(!keyboard)}
              className="px-1 text-[16px]"
            >
              ⌨
            </button>
            <button
              type="button"
              disabled={!input.trim()}
              onClick={() => send(input, true)}
              className="rounded bg-[var(--vn-theme)] px-2 py-1 text-[12px] text-white disabled:opacity-40"
            >
              发送
            </button>
          </div>
          <div className="px-2 pb-1 text-[10px] text-[var(--vn-text-secondary)]">Enter 发送</div>
        </>
      )}
    </section>
  );
});
