// A message counted as posted once the service has taken it: the send queues it on the IM link
// (where it waits, and is sent again after a reconnection, until the service answers), and the
// service's acknowledgement of that send says whether it took it. The send's numbers are told
// as soon as it is queued, so whoever keeps the message's money knows it is on its way.

import type { Message } from "../im/model/message";

export interface SendAck {
  clientSeq: number;
  reasonCode: number;
}

/** Listens to every send acknowledgement; answers the function that stops listening. */
export type SendAcks = (listener: (ack: SendAck) => void) => () => void;

/** The acknowledgement's reason code of a message the service took. */
export const ACK_SUCCESS = 1;

export class NotPosted extends Error {
  override name = "NotPosted";
  constructor(readonly reasonCode: number) {
    super(`the service refused the message (reason ${reasonCode})`);
  }
}

/** The numbers of a queued send: its client sequence and its client message number. */
export type Queued = (post: { clientSeq: number; clientMsgNo: string }) => void;

/**
 * Sends with `send` and resolves once the service has acknowledged the message, or rejects with
 * `NotPosted` when it refused it (and with the send's own failure). It waits as long as the IM
 * link takes to answer; `queued` hears of the send's numbers before that.
 */
export async function postConfirmed(
  send: () => Promise<Message>,
  acks: SendAcks,
  queued?: Queued,
): Promise<void> {
  // an acknowledgement may come before the send has said which client sequence it used
  const early = new Map<number, number>();
  let wanted: number | undefined;
  let answered: ((reasonCode: number) => void) | undefined;
  const stop = acks((ack) => {
    if (wanted === undefined) early.set(ack.clientSeq, ack.reasonCode);
    else if (ack.clientSeq === wanted) answered?.(ack.reasonCode);
  });
  try {
    const message = await send();
    const seq = message.clientSeq ?? 0;
    wanted = seq;
    if (seq > 0 && message.clientMsgNo && !early.has(seq)) {
      queued?.({ clientSeq: seq, clientMsgNo: message.clientMsgNo });
    }
    const reasonCode =
      early.get(seq) ?? (await new Promise<number>((resolve) => (answered = resolve)));
    if (reasonCode !== ACK_SUCCESS) throw new NotPosted(reasonCode);
  } finally {
    stop();
  }
}
