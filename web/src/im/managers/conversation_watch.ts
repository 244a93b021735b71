// What the conversation list heard while a request for the list was out. The answer was made
// before these messages reached it: a conversation created since, a last message set since and
// the unread messages counted since are what the list knows better than the answer.

import type { Message } from "../model/message";

export class ConversationWatch {
  /** Keys of the conversations created since the request went out. */
  private readonly created = new Set<string>();
  /** Keys of the conversations whose last message was set since. */
  private readonly lastSet = new Set<string>();
  /** Per key, the sequence numbers of the messages counted as unread since (0: none). */
  private readonly counted = new Map<string, number[]>();

  noteCreated(key: string): void {
    this.created.add(key);
  }

  noteLastMessage(key: string): void {
    this.lastSet.add(key);
  }

  noteCounted(key: string, message: Message): void {
    let seqs = this.counted.get(key);
    if (!seqs) {
      seqs = [];
      this.counted.set(key, seqs);
    }
    seqs.push(message.messageSeq);
  }

  /** Whether the conversation was created or counted since: an answer without it is older. */
  heardOf(key: string): boolean {
    return this.created.has(key) || this.counted.has(key);
  }

  /** Whether the conversation's last message was set since the request went out. */
  lastMessageSince(key: string): boolean {
    return this.lastSet.has(key);
  }

  /**
   * The unread messages counted since that an answer whose last message has the sequence
   * `answerSeq` cannot hold: those after it (all of them when the answer has no last message).
   */
  unreadAfter(key: string, answerSeq: number): number {
    const seqs = this.counted.get(key);
    if (!seqs) return 0;
    if (answerSeq <= 0) return seqs.length;
    return seqs.filter((seq) => seq <= 0 || seq > answerSeq).length;
  }
}

/**
 * Whether a conversation keeps its held last message over the one an answer brings: by
 * sequence number when both have one; otherwise only when the held one was set since the
 * request went out (a send of this device has no sequence yet, and the answer cannot know it).
 */
export function keepsHeldLastMessage(
  held: Message | undefined,
  answer: Message | undefined,
  setSince: boolean,
): boolean {
  if (!held) return false;
  if (answer && held.messageSeq > 0 && answer.messageSeq > 0) {
    return held.messageSeq > answer.messageSeq;
  }
  return setSince;
}
