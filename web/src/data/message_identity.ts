// Telling whether two records of one conversation are the same message. A message read from
// the stored conversation list carries no client number, one still being sent no id and no
// sequence; each record is compared by what both carry.

export interface MessageIdentity {
  readonly clientMsgNo: string;
  readonly messageID: string;
  readonly messageSeq: number;
}

/** The same message of one conversation: same client number, message id or sequence. */
export function isSameMessage(a: MessageIdentity, b: MessageIdentity): boolean {
  if (a.clientMsgNo && a.clientMsgNo === b.clientMsgNo) return true;
  if (a.messageID && a.messageID === b.messageID) return true;
  return a.messageSeq > 0 && a.messageSeq === b.messageSeq;
}
