// Which messages a room's chat keeps and lists: the newest 200 by sequence, the local echo
// standing for the user's own send, ephemeral game events and other users' settlements left out.

import { isRecord } from "../../lib/json";
import { lookupMeta, ActionCategory, UnknownActionError } from "../../im/game/game_actions";
import type { Message } from "../../im/model/message";
import { MessageContentType } from "../../im/model/content_type";
import { MessageGame } from "../../im/model/contents/basic";
import { isRoomChannel } from "../room_channel";
import { readAmount } from "../../lib/amount";
import { chatColor, clockText, toNumber, type ChatMsg } from "./chat_message";

export const MAX_MESSAGES = 200;
export const LOCAL_PREFIX = "local_";

/** Game actions that never reach the chat, not even from the first page. */
export const UNLOADED_ACTIONS = new Set(["issue.countdown", "issue.drawing"]);

export function isEphemeral(action: string | undefined): boolean {
  if (action === undefined) return false;
  const meta = lookupMeta(action);
  return !(meta instanceof UnknownActionError) && meta.category === ActionCategory.EphemeralEvent;
}

/** One row per message id: the first message of each id stays. */
function oncePerId(messages: readonly ChatMsg[]): ChatMsg[] {
  const seen = new Set<string>();
  return messages.filter((m) => {
    if (seen.has(m.id)) return false;
    seen.add(m.id);
    return true;
  });
}

/** Sorted by sequence, one row per id, the newest `MAX_MESSAGES`. */
export function keepNewest(messages: readonly ChatMsg[]): ChatMsg[] {
  return oncePerId(messages)
    .sort((a, b) => a.seq - b.seq)
    .slice(-MAX_MESSAGES);
}

/** Whether the messages are in order of sequence. */
function inOrder(messages: readonly ChatMsg[]): boolean {
  for (let i = 1; i < messages.length; i += 1)
    if ((messages[i - 1] as ChatMsg).seq > (messages[i] as ChatMsg).seq) return false;
  return true;
}

/**
 * The batch (in order of sequence, none before the sorted list's last) without the messages the
 * list or the batch itself holds already. A repeat has its original's sequence, so only the
 * list's messages from the batch's first sequence on are looked at, and nothing is built while
 * there are none and the batch's sequences all differ (a busy room's usual batch).
 */
function unlisted(list: readonly ChatMsg[], batch: readonly ChatMsg[]): readonly ChatMsg[] {
  const from = (batch[0] as ChatMsg).seq;
  let tail = list.length;
  while (tail > 0 && (list[tail - 1] as ChatMsg).seq >= from) tail -= 1;
  let distinct = true;
  for (let i = 1; i < batch.length && distinct; i += 1)
    distinct = (batch[i - 1] as ChatMsg).seq !== (batch[i] as ChatMsg).seq;
  if (tail === list.length && distinct) return batch;
  const listed = new Set(list.slice(tail).map((m) => m.id));
  return oncePerId(batch).filter((m) => !listed.has(m.id));
}

/**
 * `keepNewest` of the list with the messages after it: as a busy room's messages come in order,
 * the newest are appended and the oldest cut without sorting the list again. A message already
 * listed (a RECV delivered again, one the first page brought) is not listed twice.
 */
export function appendNewest(list: readonly ChatMsg[], batch: readonly ChatMsg[]): ChatMsg[] {
  const last = list.at(-1);
  const first = batch[0];
  if (!first || (last && first.seq < last.seq) || !inOrder(batch) || !inOrder(list))
    return keepNewest([...list, ...batch]);
  const added = unlisted(list, batch);
  if (added.length === 0) return [...list];
  const from = Math.max(0, list.length + added.length - MAX_MESSAGES);
  return from >= list.length ? added.slice(from - list.length) : list.slice(from).concat(added);
}

export const isLocalEcho = (m: ChatMsg): boolean => m.id.startsWith(LOCAL_PREFIX);

/**
 * The first page merged with everything already shown (the local echoes, and live messages
 * that came while the page loaded), one row per message id. The echo stands for the user's
 * send: the page's copy of it (`echoOf` names the echo of a send by its client number) is not
 * listed, and the echo takes the copy's place; an echo whose copy the page does not hold was
 * sent after the page was made, so it follows the page's newest.
 */
export function mergeLoaded(
  loaded: readonly ChatMsg[],
  shown: readonly ChatMsg[],
  echoOf: ReadonlyMap<string, string> = new Map(),
): ChatMsg[] {
  const echoes = new Set(shown.filter(isLocalEcho).map((m) => m.id));
  const copyAt = new Map<string, number>();
  const page = loaded.filter((m) => {
    const echo = m.clientMsgNo === undefined ? undefined : echoOf.get(m.clientMsgNo);
    if (echo === undefined || !echoes.has(echo)) return true;
    copyAt.set(echo, m.seq);
    return false;
  });
  const top = page.reduce((max, m) => Math.max(max, m.seq), 0);
  // the sort keeps the order of equal sequences: echoes moved together stay in the order sent
  const placed = shown.map((m) => {
    if (!isLocalEcho(m)) return m;
    const at = copyAt.get(m.id) ?? 0;
    if (at > 0) return { ...m, seq: at };
    return m.seq < top ? { ...m, seq: top + 0.1 } : m;
  });
  return keepNewest([...page, ...placed]);
}

/**
 * The messages shown with those of `added` after sequence `after` (the first page's newest)
 * that are not shown yet (by id). A catch-up page that fills a hole further back in the
 * store brings older messages too: they stay out, as the rest of the history does. When the
 * messages between the first page and `added` were left out (`leftOut`), the first page's
 * messages go: the chat lists the newest run without a hole rather than two runs joined across
 * one. What came after the first page (live messages) and the user's echoes stay; an echo sent
 * while the catch-up was on its way follows what it brings, as the user wrote after those.
 */
export function mergeNewer(
  shown: readonly ChatMsg[],
  added: readonly ChatMsg[],
  after: number,
  leftOut: boolean,
): ChatMsg[] {
  const kept = leftOut ? shown.filter((m) => m.seq > after || isLocalEcho(m)) : shown;
  const ids = new Set(kept.map((m) => m.id));
  const fresh = added.filter((m) => m.seq > after && !ids.has(m.id));
  if (fresh.length === 0 && kept.length === shown.length) return [...shown];
  const caughtUp = fresh.reduce((top, m) => Math.max(top, m.seq), 0);
  // the sort keeps the order of equal sequences: echoes moved together stay in the order sent
  const echoesAfter = kept.map((m) =>
    isLocalEcho(m) && m.seq < caughtUp ? { ...m, seq: caughtUp + 0.1 } : m,
  );
  return keepNewest([...echoesAfter, ...fresh]);
}

/** Whether a page's message is taken into the chat: the ephemeral game steps never are. */
export const acceptsLoaded = (message: Message): boolean =>
  !(message.content instanceof MessageGame && UNLOADED_ACTIONS.has(message.content.action));

/** Whether a live message of the room's channel is taken into the chat. */
export function acceptsLive(message: Message, roomId: string, selfUid: string): boolean {
  if (!isRoomChannel(message, roomId)) return false;
  const content = message.content;
  if (message.contentType === MessageContentType.game) {
    if (content instanceof MessageGame && isEphemeral(content.action)) return false;
  } else if (message.header.noPersist) return false;
  return message.fromUID !== selfUid;
}

function settlementEntries(data: unknown): Record<string, unknown>[] {
  const list = Array.isArray(data) ? data : data === undefined || data === null ? [] : [data];
  return list.filter(isRecord);
}

/** A settlement with something in it: a play, a winning status or an amount. */
function isRealSettlement(data: unknown): boolean {
  return settlementEntries(data).some(
    (e) =>
      e.betting_number !== undefined ||
      toNumber(e.winning_status ?? e.winning_state) !== 0 ||
      !readAmount(e.winning_amount ?? e.amount_after_tax).isZero(),
  );
}

export function isListed(msg: ChatMsg, selfUid: string): boolean {
  if (isEphemeral(msg.gameAction)) return false;
  if (msg.gameAction === "order.settled") {
    return msg.replyFromUid === selfUid && isRealSettlement(msg.gameData);
  }
  return true;
}

/**
 * The id of the echo of a text sent at `now`; `count`, the panel's number of the send, tells
 * apart texts sent within the same millisecond (one id would list only one of them).
 */
export const localEchoId = (now: Date, count?: number): string =>
  LOCAL_PREFIX + String(now.getTime()) + (count === undefined ? "" : `_${count}`);

export function localEcho(
  text: string,
  self: { uid: string; name: string | undefined },
  shown: readonly ChatMsg[],
  now: Date,
  id = localEchoId(now),
): ChatMsg {
  const top = shown.reduce((max, m) => Math.max(max, m.seq), 0);
  return {
    id,
    uid: self.uid,
    name: self.name || "我",
    avatarColor: chatColor(self.uid),
    text,
    time: clockText(now),
    ts: Math.floor(now.getTime() / 1000),
    seq: top + 0.1,
    isSelf: true,
  };
}

export { settlementEntries };
