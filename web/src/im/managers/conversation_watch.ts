// What the conversation list heard while a request for the list was out. The answer was made
// before these messages and marks reached it: a conversation created since, a last message set
// since, the unread messages counted since, a count the user's reading set since (an opening
// reads the conversation) and a conversation closed since are what the list knows better than
// the answer. An answer from the user's store knows no count better than the list. A service
// list without a conversation the list heard of since (or another answer listed since) was
// made before it, and says nothing of whether it is gone; one with a conversation that the
// answer to an earlier request dropped since was made after that one, and stands.

import type { Channel } from "../model/channel";
import type { Message } from "../model/message";

/** What a request for the list may ask about the list, and tell it, while it is out. */
export interface ConversationRequest {
  /** Whether the conversation was taken out of the list since the request went out (and has
   * not come back): an answer that still holds it was made before. */
  removedSince(channel: Channel): boolean;
  /** Whether the conversation was taken out of the list since the request went out, also when
   * it came back since: the answer's copy of it is older than the close. */
  closedSince(channel: Channel): boolean;
  /** The answer is the list as the user's store keeps it: older than the list's own counts. */
  answerFromStore(): void;
}

/** A count the list set since the request went out, and how many counted messages preceded it. */
interface ReadMark {
  unread: number;
  countedBefore: number;
}

export class ConversationWatch implements ConversationRequest {
  /** Keys of the conversations created since the request went out. */
  private readonly created = new Set<string>();
  /** Keys of the conversations whose last message was set since. */
  private readonly lastSet = new Set<string>();
  /** Per key, the sequence numbers of the messages counted as unread since (0: none). */
  private readonly counted = new Map<string, number[]>();
  /** Per key, the last count the list set itself since (a read, a count from elsewhere). */
  private readonly marks = new Map<string, ReadMark>();
  /** Keys of the conversations removed since and not created again. */
  private readonly removed = new Set<string>();
  /** Keys of the conversations removed since, created again or not. */
  private readonly closed = new Set<string>();
  /** Keys of the conversations opened, touched or listed by another answer since. */
  private readonly heard = new Set<string>();
  /** Keys of the conversations an answer to a request asked before this one dropped since. */
  private readonly droppedBefore = new Set<string>();
  private fromStore = false;

  /** `uid`: the user signed in when the request went out; `order`: its place among the requests. */
  constructor(
    readonly uid = "",
    readonly order = 0,
  ) {}

  noteCreated(key: string): void {
    this.created.add(key);
    this.removed.delete(key);
    this.droppedBefore.delete(key);
  }

  noteLastMessage(key: string): void {
    this.lastSet.add(key);
  }

  /** The conversation was opened or touched on this device, or listed by a later answer. */
  noteHeard(key: string): void {
    this.heard.add(key);
  }

  noteCounted(key: string, message: Message): void {
    let seqs = this.counted.get(key);
    if (!seqs) {
      seqs = [];
      this.counted.set(key, seqs);
    }
    seqs.push(message.messageSeq);
  }

  /** The list set the conversation's count to `unread` (the user read it, or another device). */
  noteRead(key: string, unread: number): void {
    this.marks.set(key, { unread, countedBefore: this.counted.get(key)?.length ?? 0 });
  }

  /** The conversation left the list: what it held is read, and an answer's copy is older. */
  noteRemoved(key: string): void {
    this.created.delete(key);
    this.removed.add(key);
    this.closed.add(key);
    this.noteRead(key, 0);
  }

  /**
   * An answer to a request asked before this one dropped the conversation (gone elsewhere): a
   * service answer made after it knows better; the store's does not.
   */
  noteDroppedBefore(key: string): void {
    this.droppedBefore.add(key);
  }

  removedSince(channel: Channel): boolean {
    const key = channel.getChannelKey();
    return this.removed.has(key) || (this.fromStore && this.droppedBefore.has(key));
  }

  closedSince(channel: Channel): boolean {
    return this.closed.has(channel.getChannelKey());
  }

  answerFromStore(): void {
    this.fromStore = true;
  }

  /** Whether the answer is the store's list. */
  get storedAnswer(): boolean {
    return this.fromStore;
  }

  /**
   * Whether the conversation was created, counted, given a last message, opened, touched, read
   * or listed by another answer since: an answer without it is older.
   */
  heardOf(key: string): boolean {
    return (
      this.created.has(key) ||
      this.counted.has(key) ||
      this.lastSet.has(key) ||
      this.heard.has(key) ||
      this.marks.has(key)
    );
  }

  /** Whether the conversation's last message was set since the request went out. */
  lastMessageSince(key: string): boolean {
    return this.lastSet.has(key);
  }

  /** Whether the list set the conversation's count itself since the request went out. */
  readSince(key: string): boolean {
    return this.marks.has(key);
  }

  /**
   * The conversation's count beside an answer's count `answerUnread` whose last message has the
   * sequence `answerSeq`. After a mark of the list's own: the mark's count and the messages
   * counted after it (the answer knew nothing of the mark). Otherwise the answer's count and
   * the messages counted since that it cannot hold: those after its last message (all of them
   * when it has none).
   */
  unreadBeside(key: string, answerUnread: number, answerSeq: number): number {
    const seqs = this.counted.get(key) ?? [];
    const mark = this.marks.get(key);
    if (mark) return mark.unread + seqs.length - mark.countedBefore;
    if (answerSeq <= 0) return answerUnread + seqs.length;
    return answerUnread + seqs.filter((seq) => seq <= 0 || seq > answerSeq).length;
  }
}

/**
 * Whether a conversation keeps its held last message over the one an answer brings: by
 * sequence number when both have one; otherwise only when the held one was set since the
 * request went out (a send of this device has no sequence yet, and the answer cannot know it).
 * Beside the store's answer the held one also stays at an equal sequence: a stored row takes
 * the sequence of each message saved, but its text and time only from a service list.
 */
export function keepsHeldLastMessage(
  held: Message | undefined,
  answer: Message | undefined,
  setSince: boolean,
  fromStore = false,
): boolean {
  if (!held) return false;
  if (answer && held.messageSeq > 0 && answer.messageSeq > 0) {
    if (fromStore && held.messageSeq === answer.messageSeq) return true;
    return held.messageSeq > answer.messageSeq;
  }
  return setSince;
}
