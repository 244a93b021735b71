// The conversation screen's rules, apart from React: the text content a send makes, what the
// visible rows mean for the reading position, reminders and read receipts, the conversation
// extra written on leaving, the first anchor of the list, and the drop rule.

import { MessageText } from "../../im/model/contents/basic";
import type { Message } from "../../im/model/message";
import { Mention, Reply } from "../../im/model/message_content";
import type { Reminder } from "../../im/managers/reminder";
import type { InputSubmission } from "./conversation_context";

/** The text "只能拖入图片，暂不支持其他格式文件" refuses anything dropped but pictures. */
export const DROP_REFUSED = "只能拖入图片，暂不支持其他格式文件";
export const READING_POSITION_DEBOUNCE_MS = 300;
export const REMINDER_RENDER_DEBOUNCE_MS = 500;
export const REPLY_FOCUS_DELAY_MS = 50;
export const REPLY_TYPE = 1;
/** How long the reports of a conversation left wait when another one opens. */
export const LEAVE_REPORT_DELAY_MS = 500;

/** What the screen reads of a row's message. */
export interface RowMessage {
  readonly message: Message;
  readonly clientMsgNo: string;
  readonly messageID: string;
  readonly messageSeq: number;
  readonly fromUID: string;
  readonly send: boolean;
}

export interface ReplyTarget {
  message: Message;
  /** The author's title when known. */
  authorTitle: string | undefined;
}

/** The text content of a send: the text, who was mentioned, and the quoted message. */
export function textContentOf(submission: InputSubmission, reply?: ReplyTarget): MessageText {
  const content = new MessageText(submission.text);
  if (submission.mention) {
    const mention = new Mention();
    if (submission.mention.all) mention.all = true;
    else mention.uids = [...submission.mention.uids];
    content.mention = mention;
  }
  if (reply) {
    const record = new Reply();
    record.messageID = reply.message.messageID;
    record.messageSeq = reply.message.messageSeq;
    record.fromUID = reply.message.fromUID;
    record.fromName = reply.authorTitle ?? "";
    record.content = reply.message.content;
    content.reply = record;
  }
  return content;
}

/** A reply adds an @-mention of its author unless the author is the user or has no title yet. */
export function replyMention(
  author: string,
  selfUid: string,
  title: string | undefined,
): { uid: string; name: string } | undefined {
  if (author === selfUid || !title) return undefined;
  return { uid: author, name: title };
}

function clampIndex(index: number, length: number): number {
  return Math.min(Math.max(index, 0), length - 1);
}

/**
 * The new reading position when the bottom row of the visible range lies beyond the old one
 * (its index capped at the last message); none otherwise.
 */
export function raisedReadingPosition(
  messages: readonly RowMessage[],
  endIndex: number,
  browseTo: number,
): number | undefined {
  if (messages.length === 0) return undefined;
  const bottom = messages[clampIndex(endIndex, messages.length)];
  if (!bottom || bottom.messageSeq <= browseTo) return undefined;
  return bottom.messageSeq;
}

function visibleRows<T>(messages: readonly T[], start: number, end: number): T[] {
  if (messages.length === 0) return [];
  const s = clampIndex(start, messages.length);
  const e = clampIndex(end, messages.length);
  return messages.slice(Math.min(s, e), Math.max(s, e) + 1);
}

function sameMessage(reminder: Reminder, row: RowMessage): boolean {
  if (reminder.messageSeq > 0 && reminder.messageSeq === row.messageSeq) return true;
  return reminder.messageID !== "" && reminder.messageID === row.messageID;
}

/** Marks done every open reminder whose message is among the visible rows; tells whether any. */
export function markSeenReminders(
  reminders: readonly Reminder[],
  messages: readonly RowMessage[],
  start: number,
  end: number,
): boolean {
  const rows = visibleRows(messages, start, end);
  let changed = false;
  for (const reminder of reminders) {
    if (reminder.done) continue;
    if (rows.some((row) => sameMessage(reminder, row))) {
      reminder.done = true;
      changed = true;
    }
  }
  return changed;
}

/**
 * Marks done the open reminders whose message row overlaps the scrolled view, measured on the
 * list itself (the first page: no range has been reported yet).
 */
export function markRemindersSeenInView(
  reminders: readonly Reminder[],
  messages: readonly RowMessage[],
  overlapsView: (clientMsgNo: string) => boolean,
): boolean {
  let changed = false;
  for (const reminder of reminders) {
    if (reminder.done) continue;
    const row = messages.find((m) => sameMessage(reminder, m));
    if (row && overlapsView(row.clientMsgNo)) {
      reminder.done = true;
      changed = true;
    }
  }
  return changed;
}

/** The visible messages that still owe the sender a read receipt. */
export function receiptCandidates(
  messages: readonly RowMessage[],
  start: number,
  end: number,
): Message[] {
  return visibleRows(messages, start, end)
    .filter((row) => !row.send && !row.message.remoteExtra.readed)
    .filter((row) => row.message.setting.receiptEnabled && row.messageID !== "")
    .map((row) => row.message);
}

export interface LeaveExtra {
  browse_to: 0;
  keep_offset_y: 0;
  draft: string;
  keep_message_seq: number;
}

/**
 * The conversation extra written on leaving: the draft, and where to come back to: nothing when
 * the bottom row is the conversation's newest, else the top row's sequence.
 */
export function leaveExtra(
  messages: readonly RowMessage[],
  start: number,
  end: number,
  lastMessageSeq: number,
  draft: string,
): LeaveExtra {
  let keep = 0;
  if (messages.length > 0) {
    const bottom = messages[clampIndex(end, messages.length)];
    const top = messages[clampIndex(start, messages.length)];
    if (!bottom || bottom.messageSeq < lastMessageSeq) keep = top?.messageSeq ?? 0;
  }
  return { browse_to: 0, keep_offset_y: 0, draft, keep_message_seq: keep };
}

/** The row the list opens at: the pending anchor's, at the top with an unread boundary. */
export function initialAnchor(
  messages: readonly RowMessage[],
  pendingSeq: number | undefined,
  unreadBoundarySeq: number | undefined,
): { key: string; align: "start" | "center" } | undefined {
  if (pendingSeq === undefined) return undefined;
  const row = messages.find((m) => m.messageSeq === pendingSeq);
  if (!row) return undefined;
  return { key: row.clientMsgNo, align: unreadBoundarySeq !== undefined ? "start" : "center" };
}

/** Only drags that carry files show the drop state. */
export function isFileDrag(types: readonly string[] | DOMStringList | undefined): boolean {
  if (!types) return false;
  for (let i = 0; i < types.length; i++) {
    const type = "item" in types ? types.item(i) : (types as readonly string[])[i];
    if (type === "Files") return true;
  }
  return false;
}

export type DropOutcome = { ok: true; file: File } | { ok: false; error: string };

/** A dropped picture goes on to the toolbar; anything else is refused. */
export function dropOutcome(file: File): DropOutcome {
  return file.type.startsWith("image/") ? { ok: true, file } : { ok: false, error: DROP_REFUSED };
}

/** A timer that runs its action once, a given time after the last `poke`. */
export class Debounce {
  private handle: ReturnType<typeof setTimeout> | undefined;

  constructor(
    private readonly ms: number,
    private readonly action: () => void,
  ) {}

  poke(): void {
    if (this.handle !== undefined) clearTimeout(this.handle);
    this.handle = setTimeout(() => {
      this.handle = undefined;
      this.action();
    }, this.ms);
  }

  cancel(): void {
    if (this.handle !== undefined) clearTimeout(this.handle);
    this.handle = undefined;
  }
}
